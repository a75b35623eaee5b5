// Bases of everything that crosses the SOAP boundary: remotable data classes, invokable
// interfaces and their implementation classes, and exceptions that carry a SOAP fault code.
#pragma once

#include <string>
#include <vector>

#include "platform/Exception.h"
#include "service/TypeInfo.h"

namespace norvo {

// Description of TRemotable itself, the parent of every remotable class description.
extern const TClassInfo kTRemotableClass;

// Base of every class that can travel as an XML structure.
class TRemotable {
public:
  virtual ~TRemotable() = default;
  virtual const TClassInfo& ClassInfo() const noexcept = 0;
  static const TClassInfo& StaticClassInfo();
};

// Base of every invokable interface.
class IInvokable {
public:
  virtual ~IInvokable() = default;
};

// Base of every implementation class. Instances are reference-counted through shared_ptr
// and live for one call. The per-call SOAP header lists live here.
class TInvokableClass : public virtual IInvokable {
public:
  std::vector<std::shared_ptr<TRemotable>> inHeaders;
  std::vector<std::shared_ptr<TRemotable>> outHeaders;
};

// An exception that becomes a SOAP fault with its own fault code, actor and detail.
class ERemotableException : public Exception {
public:
  ERemotableException(const std::string& message, std::string faultCode = "",
                      std::string faultActor = "")
      : Exception(message), faultCode_(std::move(faultCode)), faultActor_(std::move(faultActor)) {}
  const char* ClassName() const noexcept override { return "ERemotableException"; }
  const std::string& FaultCode() const noexcept { return faultCode_; }
  const std::string& FaultActor() const noexcept { return faultActor_; }
  // The class as a remotable type: its XML names and published members form the detail.
  virtual const TClassInfo& RemotableClassInfo() const noexcept;
  static const TClassInfo& StaticClassInfo();

private:
  std::string faultCode_;
  std::string faultActor_;
};

}  // namespace norvo
