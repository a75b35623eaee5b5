// multipart/related: requests taken apart in memory through the streaming reader, and
// replies wrapped around an envelope.
#include "soap/MimeMessage.h"

#include "host/CGIStreams.h"
#include "platform/Text.h"
#include "soap/MultipartReader.h"

namespace norvo {

namespace {

constexpr std::string_view kCrLf = "\r\n";

// Collects the parts in memory.
class TPartList final : public TMultipartReceiver {
public:
  std::string envelope;
  std::vector<TMimePart> parts;

  // May be called many times for one envelope, since the reader hands content on in pieces; hence
  // append, not assign.
  void RootContent(std::string_view bytes) override { envelope.append(bytes); }
  void BeginAttachment(TMimeHeaders headers) override {
    parts.push_back(TMimePart{std::move(headers), {}});
  }
  // Needs a preceding BeginAttachment, because back() on an empty vector is undefined; ReadRest
  // keeps that order for each part.
  void AttachmentContent(std::string_view bytes) override { parts.back().content.append(bytes); }
};

// Headers that WrapMultipartReply writes itself from the attachment's fields and size; copying the
// received ones too would send them twice.
bool WrittenByReply(std::string_view name) {
  return SameText(name, "Content-Type") || SameText(name, "Content-Length") ||
         SameText(name, "Content-Transfer-Encoding");
}

}  // namespace

bool IsMultipartRelated(std::string_view contentType) noexcept {
  return contentType.substr(0, 17) == "multipart/related";
}

std::string MimeBoundary(std::string_view contentType) {
  const std::size_t at = contentType.find("boundary=");
  if (at == std::string_view::npos)
    throw ESOAPMimeError("Invalid multipart/related request: no boundary in the content type");
  // 9 is the length of "boundary=". From "multipart/related; boundary=abc; x=y" this leaves "abc;
  // x=y", and the cut at ";" gives "abc". Without a ";" the find returns npos and the whole rest
  // is kept.
  std::string_view rest = contentType.substr(at + 9);
  rest = rest.substr(0, rest.find(';'));
  if (rest.empty())
    throw ESOAPMimeError("Invalid multipart/related request: no boundary in the content type");
  return std::string(rest);
}

std::string TMimePart::Header(std::string_view name) const {
  return std::string(headers.Find(name));
}

std::vector<TMimePart> SplitMultipartRequest(std::string& body, std::string_view boundary) {
  // The body is moved, not copied, into the input, so when reading throws, the caller's `body`
  // stays empty.
  TStringInput input(std::move(body));
  body.clear();
  TPartList list;
  ReadMultipartRequest(input, boundary, list);
  body = std::move(list.envelope);
  return std::move(list.parts);
}

void WrapMultipartReply(TResponseBody& envelope, std::vector<TReplyAttachment>& attachments) {
  // Must be read before TakeSegments hands the envelope's content over to the reply.
  const std::uint64_t envelopeSize = envelope.Size();
  TResponseBody reply;
  std::string head = std::string(kCrLf) + "--" + kMimeBoundary + "\r\n";
  head += "Content-Type: text/xml\r\n";
  head += std::string("Content-ID: <") + kMimeRootPartId + ">\r\n";
  head += std::string("Content-Location: ") + kMimeRootPartId + "\r\n";
  head += "Content-Length: " + std::to_string(envelopeSize) + "\r\n\r\n";
  reply.Append(std::move(head));
  reply.Append(envelope.TakeSegments());
  // This break follows the envelope and is not counted in its Content-Length.
  reply.Append(std::string(kCrLf));
  for (TReplyAttachment& a : attachments) {
    std::string part = std::string(kCrLf) + "--" + kMimeBoundary + "\r\n";
    for (const auto& [name, value] : a.headers)
      if (!WrittenByReply(name)) {
        part += name;
        part += ": ";
        part += value;
        part += "\r\n";
      }
    // The same test picks the size here and the content below, so the announced length belongs to
    // what is appended; `source` wins when both are set.
    const std::uint64_t size = a.source ? a.source->Size() : a.content.size();
    part += "Content-Length: " + std::to_string(size) + "\r\n";
    part += "Content-Type: " + (a.contentType.empty() ? std::string("application/binary") : a.contentType) + "\r\n";
    if (!a.transferEncoding.empty())
      part += "Content-transfer-encoding: " + a.transferEncoding + "\r\n";
    part += "\r\n";
    reply.Append(std::move(part));
    if (a.source)
      reply.Append(std::move(a.source));
    else
      reply.Append(std::move(a.content));
  }
  reply.Append(std::string(kCrLf) + "--" + kMimeBoundary + "--");
  envelope = std::move(reply);
}

std::string MultipartReplyContentType() {
  // The start parameter must name the root part's Content-ID exactly as WrapMultipartReply writes
  // it, angle brackets included.
  return std::string("multipart/related; boundary=") + kMimeBoundary + "; start=\"<" +
         kMimeRootPartId + ">\"";
}

}  // namespace norvo
