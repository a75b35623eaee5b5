// Dispatching components: parts of a web module that take requests by method and path
// after the action items have declined them (the SOAP endpoint, the WSDL publisher).
#pragma once

#include "host/Component.h"
#include "host/MethodType.h"
#include "host/PathMask.h"
#include "host/WebRequest.h"
#include "host/WebResponse.h"

namespace norvo {

class IWebDispatch {
public:
  virtual ~IWebDispatch() = default;
  virtual bool Enabled() const = 0;
  // mtAny takes every method.
  virtual TMethodType MethodType() const = 0;
  virtual const TPathMask& PathMask() const = 0;
  // Handles the request; returns whether it did.
  virtual bool Dispatch(TWebRequest& request, TWebResponse& response) = 0;
};

// The "WebDispatch" settings of a component: method type and path pattern.
struct TWebDispatchSettings {
  TMethodType methodType = mtAny;
  TPathMask pathInfo;

  // Takes "WebDispatch.MethodType" and "WebDispatch.PathInfo" when stored; keeps the
  // current values otherwise. EReadError for a method type name that does not exist.
  void Read(const TComponentDescription& description);
};

// A component that dispatches by its WebDispatch settings and always reports itself
// enabled. Subclasses give it a default method type and implement Dispatch.
class TDispatchingComponent : public TComponent, public IWebDispatch {
public:
  TDispatchingComponent(const TComponentDescription& description, TMethodType defaultMethodType);

  bool Enabled() const override { return true; }
  TMethodType MethodType() const override { return webDispatch_.methodType; }
  const TPathMask& PathMask() const override { return webDispatch_.pathInfo; }

  TWebDispatchSettings& WebDispatch() noexcept { return webDispatch_; }
  const TWebDispatchSettings& WebDispatch() const noexcept { return webDispatch_; }

private:
  TWebDispatchSettings webDispatch_;
};

}  // namespace norvo
