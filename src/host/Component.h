// TComponent: a named part of a web module, created from its stored description and
// owned by the module for the life of the process.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "host/ModuleDescription.h"

namespace norvo {

class TWebModule;

class TComponent {
public:
  explicit TComponent(const TComponentDescription& description)
      : name_(description.name), className_(description.className) {}
  virtual ~TComponent() = default;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  const std::string& Name() const noexcept { return name_; }
  const std::string& ClassName() const noexcept { return className_; }

  // Runs once every component of the module exists, in placement order; references
  // to other components by name are resolved here.
  virtual void Loaded(TWebModule& /*owner*/) {}

private:
  std::string name_;
  std::string className_;
};

// Makes the component a description names by class; null for an unknown class.
using TComponentFactory =
    std::function<std::unique_ptr<TComponent>(const TComponentDescription& description)>;

}  // namespace norvo
