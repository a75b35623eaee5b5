// Reading the request, multipart requests and replies, and the status, content type and
// body of the reply.
#include "soap/SoapDispatcher.h"

#include <memory>
#include <string_view>
#include <vector>

#include "host/WebModule.h"
#include "soap/AttachmentFile.h"
#include "soap/FaultWriter.h"
#include "soap/MimeMessage.h"
#include "soap/MultipartReader.h"
#include "soap/ReceivedAttachments.h"
#include "service/ReceivedBytes.h"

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
    response.SetContent(body.TakeText());
  }
}

// The root part of a multipart request, as the envelope's parser reads it.
class TRootPart final : public TInputSource {
public:
  explicit TRootPart(TMultipartReader& reader) : reader_(reader) {}
  std::size_t Read(char* buffer, std::size_t count) override {
    return reader_.ReadRoot(buffer, count);
  }

private:
  TMultipartReader& reader_;
};

// The parts of a multipart request: every part after the root straight into an
// attachment file, its header lines kept for the decoder and the reply. The root part's
// content is kept only where it is read whole before it is parsed.
class TReceivedParts final : public TMultipartReceiver {
public:
  TReceivedAttachments attachments;
  std::vector<TReplyAttachment> reply;
  std::string envelope;
  bool keepRoot = false;

  // Otherwise what the envelope's parser left of it (after a fault, or when the call was
  // never bound) is not needed.
  void RootContent(std::string_view bytes) override {
    if (keepRoot) envelope.append(bytes);
  }

  void BeginAttachment(TMimeHeaders headers) override {
    CloseLast();
    if (directory_.empty()) directory_ = TemporaryDirectory();
    auto file = std::make_shared<TAttachmentFile>(directory_, nextNumber_);
    TReceivedAttachment a{std::string(headers.Find("Content-ID")),
                          std::string(headers.Find("Content-Location")),
                          std::string(headers.Find("Content-Transfer-Encoding")), file};
    TReplyAttachment r;
    r.contentType = headers.Find("Content-Type");
    r.transferEncoding = a.transferEncoding;
    r.headers = std::move(headers);
    r.source = std::make_shared<TAttachmentContent>(file);
    attachments.push_back(std::move(a));
    reply.push_back(std::move(r));
    writing_ = file.get();
  }

  void AttachmentContent(std::string_view bytes) override { writing_->Append(bytes); }

  // After the body's end: the last file is complete.
  void CloseLast() {
    if (writing_) writing_->Close();
    writing_ = nullptr;
  }

private:
  std::string directory_;
  int nextNumber_ = 0;
  TAttachmentFile* writing_ = nullptr;
};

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
    // happens (a reply that repeats them holds them until it has been sent).
    TReceivedParts parts;
    try {
      std::string action = request.GetFieldByName("SOAPAction");
      if (action.empty()) action = request.GetFieldByName("HTTP_SOAPACTION");
      const std::string path = request.PathInfo();
      const std::string contentType = request.ContentType();
      TResponseBody body;
      if (IsMultipartRelated(contentType)) {
        bindingType = TWebServiceBindingType::btMime;
        const std::string boundary = MimeBoundary(contentType);
        const std::unique_ptr<TInputSource> content = request.TakeContentSource();
        TMultipartReader reader(*content, boundary);
        // The framing up to the root part is checked first.
        reader.Begin();
        if (TReceivedBytes::SparePossible(TemporaryDirectory())) {
          // The envelope is parsed as it arrives, and the later parts are read after it,
          // before any fault of the envelope is raised.
          TRootPart root(reader);
          const int64_t length = request.ContentLength();
          invoker_->DispatchSOAP(
              path, action, root, length > 0 ? static_cast<std::uint64_t>(length) : 0,
              [&] {
                reader.ReadRest(parts);
                parts.CloseLast();
              },
              &parts.attachments, body, bindingType);
        } else {
          // Bytes decoded while the envelope arrives could not be held in files (a
          // request that would need an attachment file fails anyway): the envelope is
          // read whole first.
          parts.keepRoot = true;
          reader.ReadRest(parts);
          parts.CloseLast();
          invoker_->DispatchSOAP(path, action, std::move(parts.envelope), body, bindingType,
                                 &parts.attachments);
        }
      } else {
        // The envelope is parsed as it arrives.
        const std::unique_ptr<TInputSource> content = request.TakeContentSource();
        const int64_t length = request.ContentLength();
        invoker_->DispatchSOAP(path, action, *content,
                               length > 0 ? static_cast<std::uint64_t>(length) : 0, body,
                               bindingType);
      }
      if (bindingType == TWebServiceBindingType::btMime) {
        WrapMultipartReply(body, parts.reply);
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
