// The exact bytes of a CGI response.
#include "host/CGIResponse.h"

#include <algorithm>

#include <cstdio>
#include <memory>

#include "host/HttpDate.h"
#include "platform/ErrorLog.h"
#include "platform/ExecutablePath.h"

namespace norvo {

namespace {

// Who writes the log line: the executable's name.
const char* ProgramName() noexcept {
  try {
    const std::string& name = RunningExecutable().programName;
    if (!name.empty()) return name.c_str();
  } catch (...) {
  }
  return "NorvoTransferWS";
}

// One line for the error log; made without allocating, as memory may be what ran out.
void ReportShortBody(const char* reason, uint64_t sent, uint64_t size) noexcept {
  char line[1024];
  std::snprintf(line, sizeof line, "%s: answer cut short after %llu of %llu body bytes: %s",
                ProgramName(), static_cast<unsigned long long>(sent),
                static_cast<unsigned long long>(size), reason);
  WriteErrorLine(line);
}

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
  // A short body needs no more room than it has (a page not touched costs nothing).
  const size_t piece =
      stream ? static_cast<size_t>(std::clamp<uint64_t>(stream->Size(), 1, kStreamPieceSize)) : 0;
  std::unique_ptr<char[]> buffer;
  if (stream) buffer = std::make_unique_for_overwrite<char[]>(piece);
  if (!request_.ProtocolVersion().empty())
    output_.Write("Status: " + StatusText() + "\r\n" + HeaderBlock());
  if (stream) {
    // Pulled piece by piece: a stream may produce its bytes while they are sent.
    uint64_t sent = 0;
    for (;;) {
      size_t n = 0;
      try {
        n = stream->Read(buffer.get(), piece);
      } catch (const std::exception& e) {
        // The header is out, so no other answer can take this one's place: the body stops
        // short of its Content-Length, which tells the client it is incomplete, and the
        // reason goes to the web server's log.
        ReportShortBody(e.what(), sent, stream->Size());
        break;
      }
      if (n == 0) break;
      output_.Write(buffer.get(), n);
      sent += n;
    }
  } else {
    output_.Write(Content());
  }
  MarkSent();
  ReleaseContentStream();
}

}  // namespace norvo
