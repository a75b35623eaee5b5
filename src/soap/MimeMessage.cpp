// multipart/related: delimiter lines "--" + boundary at the start of a line, each part's
// header lines up to an empty line, then its content up to the line break before the
// next delimiter.
#include "soap/MimeMessage.h"

#include <algorithm>
#include <cstring>

#include "platform/Text.h"

namespace norvo {

namespace {

constexpr std::string_view kCrLf = "\r\n";

// A delimiter at `pos` counts when it starts a line and is followed by "--", white space,
// a line break or the end.
bool DelimiterAt(const std::string& body, std::size_t pos, std::size_t length) {
  if (pos > 0 && body[pos - 1] != '\n') return false;
  const std::size_t after = pos + length;
  if (after >= body.size()) return true;
  const char c = body[after];
  return c == '-' || c == '\r' || c == '\n' || c == ' ' || c == '\t';
}

// Whether `text` starts at `pos` of the body; stops at the first difference, so a long
// boundary costs no more than the line it is compared with (a boundary holds no line feed).
bool StartsAt(const std::string& body, std::size_t pos, std::string_view text) {
  if (body.size() - pos < text.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (body[pos + i] != text[i]) return false;
  return true;
}

// The first delimiter at or after `from`. Only line starts are tried, each once, so no body
// makes the search compare a long boundary at every position: the time stays linear in the
// body.
std::size_t FindDelimiter(const std::string& body, std::string_view delimiter, std::size_t from) {
  std::size_t pos = from;
  while (pos < body.size()) {
    if ((pos == 0 || body[pos - 1] == '\n') && StartsAt(body, pos, delimiter) &&
        DelimiterAt(body, pos, delimiter.size()))
      return pos;
    const void* lf = std::memchr(body.data() + pos, '\n', body.size() - pos);
    if (!lf) break;
    pos = static_cast<std::size_t>(static_cast<const char*>(lf) - body.data()) + 1;
  }
  return std::string::npos;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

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
  const std::string delimiter = "--" + std::string(boundary);
  std::size_t pos = FindDelimiter(body, delimiter, 0);
  if (pos == std::string::npos)
    throw ESOAPMimeError("Invalid multipart/related request: boundary '" + std::string(boundary) +
                         "' not found");

  std::vector<TMimePart> attachments;
  std::size_t envelopeStart = 0, envelopeEnd = 0;
  bool haveEnvelope = false;
  while (pos != std::string::npos) {
    std::size_t p = pos + delimiter.size();
    if (body.compare(p, 2, "--") == 0) break;  // closing delimiter
    std::size_t eol = body.find('\n', p);
    if (eol == std::string::npos) break;
    p = eol + 1;

    // The root part's header lines are not used: only whether it has any.
    TMimePart part;
    bool anyHeader = false;
    for (;;) {
      eol = body.find('\n', p);
      const std::size_t lineEnd = eol == std::string::npos ? body.size() : eol;
      const std::string_view line = Trim(std::string_view(body).substr(p, lineEnd - p));
      p = eol == std::string::npos ? body.size() : eol + 1;
      if (line.empty()) break;
      anyHeader = true;
      if (haveEnvelope) {
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos)
          part.headers.Add(line, {});
        else
          part.headers.Add(Trim(line.substr(0, colon)), Trim(line.substr(colon + 1)));
      }
      if (eol == std::string::npos) break;
    }
    if (!anyHeader) break;  // a part without header lines ends the message

    const std::size_t contentStart = p;
    const std::size_t next = FindDelimiter(body, delimiter, contentStart);
    std::size_t contentEnd = body.size();
    if (next != std::string::npos) {
      // The line break before the delimiter belongs to the delimiter.
      contentEnd = next - 1;
      if (contentEnd > 0 && body[contentEnd - 1] == '\r') --contentEnd;
      contentEnd = std::max(contentEnd, contentStart);
    }
    if (!haveEnvelope) {
      haveEnvelope = true;
      envelopeStart = contentStart;
      envelopeEnd = contentEnd;
    } else {
      part.content.assign(body, contentStart, contentEnd - contentStart);
      attachments.push_back(std::move(part));
    }
    pos = next;
  }

  // The envelope stays where it is: no second copy of a large request.
  body.resize(envelopeEnd);
  body.erase(0, envelopeStart);
  return attachments;
}

void WrapMultipartReply(TResponseBody& envelope, std::vector<TReplyAttachment>& attachments) {
  const std::uint64_t envelopeSize = envelope.Size();
  TResponseBody reply;
  std::string head = std::string(kCrLf) + "--" + kMimeBoundary + "\r\n";
  head += "Content-Type: text/xml\r\n";
  head += std::string("Content-ID: <") + kMimeRootPartId + ">\r\n";
  head += std::string("Content-Location: ") + kMimeRootPartId + "\r\n";
  head += "Content-Length: " + std::to_string(envelopeSize) + "\r\n\r\n";
  reply.Append(std::move(head));
  reply.Append(envelope.TakeSegments());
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
    part += "Content-Length: " + std::to_string(a.content.size()) + "\r\n";
    part += "Content-Type: " + (a.contentType.empty() ? std::string("application/binary") : a.contentType) + "\r\n";
    if (!a.transferEncoding.empty())
      part += "Content-transfer-encoding: " + a.transferEncoding + "\r\n";
    part += "\r\n";
    reply.Append(std::move(part));
    reply.Append(std::move(a.content));
  }
  reply.Append(std::string(kCrLf) + "--" + kMimeBoundary + "--");
  envelope = std::move(reply);
}

std::string MultipartReplyContentType() {
  return std::string("multipart/related; boundary=") + kMimeBoundary + "; start=\"<" +
         kMimeRootPartId + ">\"";
}

}  // namespace norvo
