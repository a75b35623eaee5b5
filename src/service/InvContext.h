// TInvContext: the state of one call - the selected operation, one slot per argument, the
// result slot - and ownership of every value and remotable object made during the call.
#pragma once

#include <memory>
#include <vector>

#include "service/InvokeRegistry.h"
#include "service/Value.h"

namespace norvo {

class TInvContext {
public:
  TInvContext() = default;
  TInvContext(const TInvContext&) = delete;
  TInvContext& operator=(const TInvContext&) = delete;

  // Selects the operation and gives every slot its type's empty value.
  void SetMethod(const TIntfMethEntry& method);
  const TIntfMethEntry* Method() const noexcept { return method_; }

  TValueList& Args() noexcept { return args_; }
  TValue& Result() noexcept { return result_; }

  // Keeps an object alive until the call ends.
  void Own(std::shared_ptr<TRemotable> object) { objects_.push_back(std::move(object)); }

  // The context of the call in progress on this thread, or nullptr.
  static TInvContext* Current() noexcept;

  // Makes a context current for its lifetime.
  class CurrentScope {
  public:
    explicit CurrentScope(TInvContext& ctx) noexcept;
    ~CurrentScope();
    CurrentScope(const CurrentScope&) = delete;
    CurrentScope& operator=(const CurrentScope&) = delete;

  private:
    TInvContext* previous_;
  };

private:
  const TIntfMethEntry* method_ = nullptr;
  TValueList args_;
  TValue result_;
  std::vector<std::shared_ptr<TRemotable>> objects_;
};

// Creates a remotable object; during a call the call's context owns it as well.
template <typename T>
std::shared_ptr<T> NewRemotable() {
  auto object = std::make_shared<T>();
  if (TInvContext* ctx = TInvContext::Current()) ctx->Own(object);
  return object;
}

}  // namespace norvo
