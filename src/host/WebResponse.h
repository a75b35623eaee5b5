// TWebResponse: status, header fields, cookies, custom headers and content (text or an
// owned stream) of the HTTP response; the concrete response decides how it is sent.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/DateTime.h"
#include "platform/Stream.h"

namespace norvo {

// Reason text of a status code; empty for a code outside the table.
std::string_view ReasonForStatus(int code) noexcept;

struct TCookie {
  std::string name;
  std::string value;
  std::string domain;
  std::string path;
  TDateTime expires = -1;  // -1: none
  bool secure = false;

  // "name=value" with "; domain=", "; path=", "; expires=" and "; secure" when present.
  std::string HeaderValue() const;
};

class TWebResponse {
public:
  TWebResponse() = default;
  virtual ~TWebResponse() = default;
  TWebResponse(const TWebResponse&) = delete;
  TWebResponse& operator=(const TWebResponse&) = delete;

  int StatusCode() const noexcept { return statusCode_; }
  // Also sets the reason text from the table.
  void SetStatusCode(int code);
  const std::string& ReasonString() const noexcept { return reasonString_; }
  void SetReasonString(std::string reason) { reasonString_ = std::move(reason); }

  // Header fields; each is written only when not empty.
  const std::string& Location() const noexcept { return location_; }
  void SetLocation(std::string v) { location_ = std::move(v); }
  const std::string& Allow() const noexcept { return allow_; }
  void SetAllow(std::string v) { allow_ = std::move(v); }
  const std::string& DerivedFrom() const noexcept { return derivedFrom_; }
  void SetDerivedFrom(std::string v) { derivedFrom_ = std::move(v); }
  const std::string& Title() const noexcept { return title_; }
  void SetTitle(std::string v) { title_ = std::move(v); }
  const std::string& WWWAuthenticate() const noexcept { return wwwAuthenticate_; }
  void SetWWWAuthenticate(std::string v) { wwwAuthenticate_ = std::move(v); }
  const std::string& Realm() const noexcept { return realm_; }
  void SetRealm(std::string v) { realm_ = std::move(v); }
  const std::string& ContentVersion() const noexcept { return contentVersion_; }
  void SetContentVersion(std::string v) { contentVersion_ = std::move(v); }
  const std::string& ContentEncoding() const noexcept { return contentEncoding_; }
  void SetContentEncoding(std::string v) { contentEncoding_ = std::move(v); }
  const std::string& ContentType() const noexcept { return contentType_; }
  void SetContentType(std::string v) { contentType_ = std::move(v); }

  // -1 means none; written only when greater than 0.
  TDateTime Expires() const noexcept { return expires_; }
  void SetExpires(TDateTime v) noexcept { expires_ = v; }
  TDateTime LastModified() const noexcept { return lastModified_; }
  void SetLastModified(TDateTime v) noexcept { lastModified_ = v; }

  std::vector<TCookie>& Cookies() noexcept { return cookies_; }
  const std::vector<TCookie>& Cookies() const noexcept { return cookies_; }

  // Custom headers in the order added.
  using THeader = std::pair<std::string, std::string>;
  const std::vector<THeader>& CustomHeaders() const noexcept { return customHeaders_; }
  void AddCustomHeader(std::string name, std::string value);
  // Replaces the value of the first header of that name (any letter case), else adds one.
  void SetCustomHeader(std::string_view name, std::string value);

  // Content text. Setting it sets the content length to its size unless a stream is set.
  const std::string& Content() const noexcept { return content_; }
  void SetContent(std::string text);
  // Content stream, owned. Setting it releases an earlier one and sets the content
  // length to the stream's size; a null stream releases it and the text counts again.
  TStream* ContentStream() const noexcept { return contentStream_.get(); }
  void SetContentStream(std::unique_ptr<TStream> stream);

  int64_t ContentLength() const noexcept { return contentLength_; }
  void SetContentLength(int64_t v) noexcept { contentLength_ = v; }

  bool Sent() const noexcept { return sent_; }
  // Writes the response once; does nothing when it was sent already.
  virtual void SendResponse() = 0;

protected:
  void MarkSent() noexcept { sent_ = true; }
  std::unique_ptr<TStream> ReleaseContentStream() noexcept { return std::move(contentStream_); }

private:
  int statusCode_ = 200;
  std::string reasonString_ = "OK";
  std::string location_, allow_, derivedFrom_, title_, wwwAuthenticate_, realm_;
  std::string contentVersion_, contentEncoding_;
  std::string contentType_ = "text/html";
  TDateTime expires_ = -1;
  TDateTime lastModified_ = -1;
  std::vector<TCookie> cookies_;
  std::vector<THeader> customHeaders_;
  std::string content_;
  std::unique_ptr<TStream> contentStream_;
  int64_t contentLength_ = 0;
  bool sent_ = false;
};

}  // namespace norvo
