// The call sequence: context, decoding, implementation object, headers, operation,
// response, with faults caught at two levels.
#include "soap/SoapInvoker.h"

#include <exception>
#include <memory>

#include "platform/ExecutablePath.h"
#include "platform/FileConfinement.h"
#include "service/InvContext.h"
#include "service/InvokeRegistry.h"
#include "service/ServiceSettings.h"
#include "soap/FaultWriter.h"
#include "soap/RequestDecoder.h"
#include "soap/ResponseEncoder.h"

namespace norvo {

namespace {

// Ends the call's use of the header lists, whether the operation returned or raised.
class THeaderRelease {
public:
  explicit THeaderRelease(TInvokableClass& target) : target_(target) {}
  ~THeaderRelease() { target_.inHeaders.clear(); }
  THeaderRelease(const THeaderRelease&) = delete;
  THeaderRelease& operator=(const THeaderRelease&) = delete;

private:
  TInvokableClass& target_;
};

}  // namespace

THTTPSoapInvoker::THTTPSoapInvoker(const TComponentDescription& description)
    : TComponent(description),
      options_(description.HasProperty("Converter.Options")
                   ? ConvertOptionsFromNames(
                         ParseSetProperty(description.Property("Converter.Options")))
                   : kDefaultConvertOptions) {}

namespace {

// The request body as the XML parser reads it.
class TSourceInput final : public XmlInput {
public:
  explicit TSourceInput(TInputSource& source) : source_(source) {}
  std::size_t Read(char* buffer, std::size_t count) override { return source_.Read(buffer, count); }

private:
  TInputSource& source_;
};

// A failure while the rest of a multipart body is read: not a fault of the call, so it
// passes the call's fault handling (which catches std::exception) on its way out.
struct TRestOfBodyFailure {
  std::exception_ptr error;
};

}  // namespace

void THTTPSoapInvoker::DispatchSOAP(std::string_view path, std::string_view soapAction,
                                    std::string&& request, TResponseBody& response,
                                    TWebServiceBindingType& bindingType,
                                    const TReceivedAttachments* attachments) {
  Dispatch(path, soapAction,
           [&](const TIntfEntry& intf, TInvContext& ctx, THeaderList& inHeaders,
               TSOAPConvertOptions options) {
             return DecodeRequest(std::move(request), intf, ctx, inHeaders, options,
                                  attachments);
           },
           response, bindingType);
}

void THTTPSoapInvoker::DispatchSOAP(std::string_view path, std::string_view soapAction,
                                    TInputSource& request, std::uint64_t sizeHint,
                                    TResponseBody& response,
                                    TWebServiceBindingType& bindingType) {
  Dispatch(path, soapAction,
           [&](const TIntfEntry& intf, TInvContext& ctx, THeaderList& inHeaders,
               TSOAPConvertOptions options) {
             TSourceInput input(request);
             return DecodeRequest(input, sizeHint, intf, ctx, inHeaders, options);
           },
           response, bindingType);
}

void THTTPSoapInvoker::DispatchSOAP(std::string_view path, std::string_view soapAction,
                                    TInputSource& root, std::uint64_t sizeHint,
                                    const std::function<void()>& readRest,
                                    const TReceivedAttachments* attachments,
                                    TResponseBody& response,
                                    TWebServiceBindingType& bindingType) {
  bool restRead = false;
  const std::function<void()> afterParse = [&] {
    restRead = true;
    try {
      readRest();
    } catch (...) {
      throw TRestOfBodyFailure{std::current_exception()};
    }
  };
  try {
    Dispatch(path, soapAction,
             [&](const TIntfEntry& intf, TInvContext& ctx, THeaderList& inHeaders,
                 TSOAPConvertOptions options) {
               TSourceInput input(root);
               return DecodeRequest(input, sizeHint, afterParse, attachments, intf, ctx,
                                    inHeaders, options);
             },
             response, bindingType);
  } catch (const TRestOfBodyFailure& failure) {
    std::rethrow_exception(failure.error);
  } catch (...) {
    // Failed before the envelope was read (binding): the body is still read to its end
    // first, and a failure there is the one reported.
    if (!restRead) readRest();
    throw;
  }
}

void THTTPSoapInvoker::Dispatch(std::string_view path, std::string_view soapAction,
                                const TDecode& decode, TResponseBody& response,
                                TWebServiceBindingType& bindingType) {
  const TSoapBinding binding = BindRequest(soapAction, path);
  const TIntfEntry& intf = *binding.intf;

  // The operator's settings, read for this request: they may change between requests of
  // one process. The file operations of the call (decoding included) keep to them.
  const TServiceSettings settings = ReadServiceSettings(RunningExecutable().adminFile);
  ConfinementScope confinement(ConfinementFor(settings));

  // The context owns everything the call makes; the implementation object goes first.
  TInvContext ctx;
  TInvContext::CurrentScope current(ctx);
  TSOAPConvertOptions options = options_ & ~soDocument;
  if (intf.invokeOptions & ioDocument) options |= soDocument;
  if (settings.multiRefsInBody) options |= soRootRefNodesToBody;
  std::shared_ptr<TInvokableClass> target;

  try {
    THeaderList inHeaders;
    const int methodIndex = decode(intf, ctx, inHeaders, options);
    try {
      target = TInvokableClassRegistry::CreateInstance(*binding.implClass);
      if (!target) throw ESOAPBindingError("No class registered for invokable interface " +
                                                 std::string(intf.name));
      target->inHeaders = std::move(inHeaders);
      target->outHeaders.clear();
      // No operation of a served interface returns an attachment: the reply is plain XML.
      bindingType = TWebServiceBindingType::btSoap;
      const TIntfMethEntry& method = intf.info->methods[static_cast<std::size_t>(methodIndex)];
      {
        THeaderRelease release(*target);
        ctx.Result() = method.invoke(*target, ctx.Args());
      }
      BuildResponse(intf, methodIndex, ctx, response, target->outHeaders, options);
      target->outHeaders.clear();
    } catch (const std::exception& e) {
      response.Clear();
      BuildFault(e, response, options);
    }
  } catch (const std::exception& e) {
    // Decoding failures, and a fault that could not be written above.
    response.Clear();
    BuildFault(e, response, options);
  }
}

}  // namespace norvo
