// Holds an object until the process ends and never destroys it. Each process serves one
// request and then exits; tearing the registries and type descriptions down at exit would
// only spend time on memory the kernel takes back anyway. The object stays reachable, so
// leak checkers do not count it.
//
//   static ProcessLifetime<TRegistry> registry;   // no exit-time destructor is registered
//   registry->Find(...);
#pragma once

#include <cstddef>
#include <memory>
#include <utility>

namespace norvo {

template <class T>
class ProcessLifetime {
public:
  template <class... Args>
  explicit ProcessLifetime(Args&&... args) {
    std::construct_at(Get(), std::forward<Args>(args)...);
  }
  ProcessLifetime(const ProcessLifetime&) = delete;
  ProcessLifetime& operator=(const ProcessLifetime&) = delete;
  ~ProcessLifetime() = default;  // trivial on purpose: the object is never destroyed

  T* Get() noexcept { return std::launder(reinterpret_cast<T*>(storage_)); }
  const T* Get() const noexcept { return std::launder(reinterpret_cast<const T*>(storage_)); }
  T& operator*() noexcept { return *Get(); }
  const T& operator*() const noexcept { return *Get(); }
  T* operator->() noexcept { return Get(); }
  const T* operator->() const noexcept { return Get(); }

private:
  alignas(T) std::byte storage_[sizeof(T)];
};

}  // namespace norvo
