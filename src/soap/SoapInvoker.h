// THTTPSoapInvoker: the SOAP invoker component of the web module. Binds a request to an
// interface and its class, decodes it, calls the operation on a new implementation
// object and writes the response, or a fault for anything that fails on the way.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "host/CGIStreams.h"
#include "host/Component.h"
#include "soap/ConverterOptions.h"
#include "soap/RequestDecoder.h"
#include "soap/ResponseBody.h"
#include "soap/SoapBinding.h"

namespace norvo {

class THTTPSoapInvoker : public TComponent {
public:
  // Reads "Converter.Options"; without it the converter keeps its own defaults.
  explicit THTTPSoapInvoker(const TComponentDescription& description);

  TSOAPConvertOptions ConverterOptions() const noexcept { return options_; }
  void SetConverterOptions(TSOAPConvertOptions options) noexcept { options_ = options; }

  // One call: binds by action or path (binding failures escape as ESOAPBindingError),
  // then decodes `request` (taken over), creates the implementation object, calls the
  // operation and writes the response into `response`. A failure while decoding, calling
  // or encoding is written into `response` as a fault instead; only a fault that cannot
  // be written either escapes. `bindingType` becomes btSoap once the operation is known.
  // `attachments`: those received with a multipart request (RequestDecoder.h).
  void DispatchSOAP(std::string_view path, std::string_view soapAction, std::string&& request,
                    TResponseBody& response, TWebServiceBindingType& bindingType,
                    const TReceivedAttachments* attachments = nullptr);
  // The same for a body read from `request` while it is decoded (`sizeHint`: its
  // announced size); nothing is read when binding fails.
  void DispatchSOAP(std::string_view path, std::string_view soapAction, TInputSource& request,
                    std::uint64_t sizeHint, TResponseBody& response,
                    TWebServiceBindingType& bindingType);
  // The same for the root part of a multipart request, read from `root` while it is
  // decoded. `readRest` reads the rest of the body into `attachments` before anything
  // else is raised: after the envelope has been parsed, or when binding fails. Its own
  // failures escape, like binding failures, and come before both.
  void DispatchSOAP(std::string_view path, std::string_view soapAction, TInputSource& root,
                    std::uint64_t sizeHint, const std::function<void()>& readRest,
                    const TReceivedAttachments* attachments, TResponseBody& response,
                    TWebServiceBindingType& bindingType);

private:
  using TDecode = std::function<int(const TIntfEntry&, TInvContext&, THeaderList&,
                                    TSOAPConvertOptions)>;
  void Dispatch(std::string_view path, std::string_view soapAction, const TDecode& decode,
                TResponseBody& response, TWebServiceBindingType& bindingType);

  TSOAPConvertOptions options_;
};

}  // namespace norvo
