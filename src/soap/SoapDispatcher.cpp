// Reading the request, multipart requests and replies, and the status, content type and
// body of the reply.
#include "soap/SoapDispatcher.h"

#include <vector>

#include "host/WebModule.h"
#include "soap/AttachmentFile.h"
#include "soap/FaultWriter.h"
#include "soap/MimeMessage.h"

namespace norvo {

namespace {

std::string TextXml(TSOAPConvertOptions options) {
  return options & soUTF8InHeader ? "text/xml; charset=\"utf-8\"" : "text/xml";
}

void SetMultipartHeaders(TWebResponse& response) {
  response.SetContentType(MultipartReplyContentType());
  response.SetCustomHeader("MIME-Version", "1.0");
}

void SetBody(TWebResponse& response, TResponseBody& body) {
  if (body.HasProducers()) {
    response.SetContentStream(body.TakeStream());
  } else {
    response.SetContentStream(nullptr);
    response.SetContent(body.Text());
  }
}

// Takes a multipart request apart: the envelope stays in `content`, every later part is
// kept for the reply and written to an attachment file that lives as long as `files`.
void ReadMultipart(std::string& content, const std::string& contentType,
                   std::vector<TAttachmentFile>& files, std::vector<TReplyAttachment>& received) {
  std::vector<TMimePart> parts = SplitMultipartRequest(content, MimeBoundary(contentType));
  const std::string directory = TemporaryDirectory();
  int nextNumber = 0;
  for (TMimePart& part : parts) {
    files.emplace_back(part.content, directory, nextNumber);
    TReplyAttachment a;
    a.contentType = part.Header("Content-Type");
    a.transferEncoding = part.Header("Content-Transfer-Encoding");
    a.headers = std::move(part.headers);
    a.content = std::move(part.content);
    received.push_back(std::move(a));
  }
}

}  // namespace

THTTPSoapDispatcher::THTTPSoapDispatcher(const TComponentDescription& description)
    : TDispatchingComponent(description, mtPost),
      dispatcherName_(description.Property("Dispatcher")) {}

void THTTPSoapDispatcher::Loaded(TWebModule& owner) {
  if (dispatcherName_.empty()) return;
  invoker_ = dynamic_cast<THTTPSoapInvoker*>(owner.FindComponent(dispatcherName_));
  if (!invoker_) throw EReadError("Invalid property value " + dispatcherName_);
}

bool THTTPSoapDispatcher::HandleSoapRequest(TWebRequest& request, TWebResponse& response) {
  if (!invoker_) return false;
  try {
    const TSOAPConvertOptions options = invoker_->ConverterOptions();
    TWebServiceBindingType bindingType = TWebServiceBindingType::btSoap;
    // Declared before the reply is built: the files go when the request ends, whatever
    // happens.
    std::vector<TAttachmentFile> files;
    std::vector<TReplyAttachment> received;
    try {
      std::string action = request.GetFieldByName("SOAPAction");
      if (action.empty()) action = request.GetFieldByName("HTTP_SOAPACTION");
      const std::string path = request.PathInfo();
      const std::string contentType = request.ContentType();
      TResponseBody body;
      if (IsMultipartRelated(contentType)) {
        std::string content = request.TakeContent();
        bindingType = TWebServiceBindingType::btMime;
        ReadMultipart(content, contentType, files, received);
        invoker_->DispatchSOAP(path, action, std::move(content), body, bindingType);
      } else {
        // The envelope is parsed as it arrives.
        const std::unique_ptr<TInputSource> content = request.TakeContentSource();
        const int64_t length = request.ContentLength();
        invoker_->DispatchSOAP(path, action, *content,
                               length > 0 ? static_cast<std::uint64_t>(length) : 0, body,
                               bindingType);
      }
      if (bindingType == TWebServiceBindingType::btMime) {
        WrapMultipartReply(body, received);
        SetMultipartHeaders(response);
      } else {
        response.SetContentType(TextXml(options));
      }
      SetBody(response, body);
    } catch (const std::exception& e) {
      response.SetStatusCode(options & soReturnSuccessForFault ? 200 : 500);
      response.SetContentStream(nullptr);
      if (bindingType == TWebServiceBindingType::btMime) {
        SetMultipartHeaders(response);
        response.SetContent(MultipartFallbackFault(FaultMessage(e)));
      } else {
        response.SetContentType(TextXml(options));
        response.SetContent(FallbackFault(FaultMessage(e)));
      }
    }
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace norvo
