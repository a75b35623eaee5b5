// The exact bytes of a CGI response.
#include "host/CGIResponse.h"

#include <memory>

#include "host/HttpDate.h"

namespace norvo {

namespace {

void AddLine(std::string& out, std::string_view name, std::string_view value) {
  if (value.empty()) return;
  out.append(name).append(": ").append(value).append("\r\n");
}

}  // namespace

std::string TCGIResponse::StatusText() const {
  if (StatusCode() > 0 && !ReasonString().empty())
    return std::to_string(StatusCode()) + " " + ReasonString();
  return "200 OK";
}

std::string TCGIResponse::HeaderBlock() const {
  std::string h;
  AddLine(h, "Location", Location());
  AddLine(h, "Allow", Allow());
  for (const TCookie& c : Cookies()) AddLine(h, "Set-Cookie", c.HeaderValue());
  AddLine(h, "Derived-From", DerivedFrom());
  if (Expires() > 0) AddLine(h, "Expires", FormatHttpDate(Expires()));
  if (LastModified() > 0) AddLine(h, "Last-Modified", FormatHttpDate(LastModified()));
  AddLine(h, "Title", Title());
  if (!Realm().empty() && !WWWAuthenticate().empty())
    AddLine(h, "WWW-Authenticate", WWWAuthenticate() + " Realm=" + Realm());
  else
    AddLine(h, "WWW-Authenticate", WWWAuthenticate());
  for (const THeader& c : CustomHeaders()) AddLine(h, c.first, c.second);
  AddLine(h, "Content-Version", ContentVersion());
  AddLine(h, "Content-Encoding", ContentEncoding());
  AddLine(h, "Content-Type", ContentType());
  if (!Content().empty() || ContentStream())
    AddLine(h, "Content-Length", std::to_string(ContentLength()));
  h += "Content:\r\n\r\n";
  return h;
}

void TCGIResponse::SendResponse() {
  if (Sent()) return;
  // Everything the body needs is allocated before the header goes out: once it is out, a
  // failure can no longer be answered.
  TStream* stream = ContentStream();
  std::unique_ptr<char[]> buffer;
  if (stream) buffer = std::make_unique<char[]>(kStreamPieceSize);
  if (!request_.ProtocolVersion().empty())
    output_.Write("Status: " + StatusText() + "\r\n" + HeaderBlock());
  if (stream) {
    // Pulled piece by piece: a stream may produce its bytes while they are sent.
    for (;;) {
      const size_t n = stream->Read(buffer.get(), kStreamPieceSize);
      if (n == 0) break;
      output_.Write(buffer.get(), n);
    }
  } else {
    output_.Write(Content());
  }
  MarkSent();
  ReleaseContentStream();
}

}  // namespace norvo
