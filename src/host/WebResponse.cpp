// Response fields: the status reason table, content and its length, cookies.
#include "host/WebResponse.h"

#include "host/HttpDate.h"
#include "platform/Text.h"

namespace norvo {

// The views point to string literals, so they stay valid for the whole run. Some texts differ from
// the usual HTTP/1.1 phrases, as for 302, 406 and 412.
std::string_view ReasonForStatus(int code) noexcept {
  switch (code) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non-Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Moved Temporarily";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 305: return "Use Proxy";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "None Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Unless True";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return {};
  }
}

// A cookie "sid" with value "7", path "/" and the secure flag gives "sid=7; path=/; secure". An
// expiry of 0 or below, the default -1 included, writes no date.
std::string TCookie::HeaderValue() const {
  std::string v = name + "=" + value;
  if (!domain.empty()) v += "; domain=" + domain;
  if (!path.empty()) v += "; path=" + path;
  if (expires > 0) v += "; expires=" + FormatHttpDate(expires);
  if (secure) v += "; secure";
  return v;
}

// Overwrites the reason, with empty text for a code outside the table, so a reason of the caller's
// own must be set after the code.
void TWebResponse::SetStatusCode(int code) {
  statusCode_ = code;
  reasonString_ = std::string(ReasonForStatus(code));
}

// Does not look for the name, so one header can appear several times.
void TWebResponse::AddCustomHeader(std::string name, std::string value) {
  customHeaders_.emplace_back(std::move(name), std::move(value));
}

// Only the first match changes: it keeps its place and the spelling of its name, and later
// duplicates keep their values.
void TWebResponse::SetCustomHeader(std::string_view name, std::string value) {
  for (THeader& h : customHeaders_)
    if (SameText(h.first, name)) {
      h.second = std::move(value);
      return;
    }
  customHeaders_.emplace_back(std::string(name), std::move(value));
}

void TWebResponse::SetContent(std::string text) {
  content_ = std::move(text);
  // While a 1000-byte stream is set, a 5-byte text leaves the length at 1000; the text's size
  // counts once the stream is released.
  if (!contentStream_) contentLength_ = static_cast<int64_t>(content_.size());
}

void TWebResponse::SetContentStream(std::unique_ptr<TStream> stream) {
  contentStream_ = std::move(stream);
  // Reads the member, as the parameter is empty after the move. This replaces a length given
  // through SetContentLength.
  contentLength_ = static_cast<int64_t>(contentStream_ ? contentStream_->Size() : content_.size());
}

}  // namespace norvo
