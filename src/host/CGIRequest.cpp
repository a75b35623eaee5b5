// CGI request: variable lookup with the "HTTP_" fallback, and the body read once.
#include "host/CGIRequest.h"

#include <algorithm>

#include "platform/MemoryAdvice.h"

namespace norvo {

// The body, read from the input while it is parsed; ends where Content() would end.
class TCGIRequest::TBodySource final : public TInputSource {
public:
  explicit TBodySource(TCGIRequest& request) : request_(request) {}
  size_t Read(char* buffer, size_t count) override { return request_.ReadBody(buffer, count); }

private:
  TCGIRequest& request_;
};

TCGIRequest::TCGIRequest(TCGIEnvironment environment, TInputSource& input)
    : environment_(std::move(environment)), input_(input) {
  const int64_t length = ContentLength();
  remaining_ = length > 0 ? static_cast<uint64_t>(length) : 0;
  InitMethodType();
}

const std::string& TCGIRequest::Content() const {
  ReadContent();
  return content_;
}

std::string TCGIRequest::TakeContent() {
  ReadContent();
  return std::move(content_);
}

std::unique_ptr<TInputSource> TCGIRequest::TakeContentSource() {
  if (contentRead_) return TWebRequest::TakeContentSource();
  contentRead_ = true;
  return std::make_unique<TBodySource>(*this);
}

size_t TCGIRequest::ReadBody(char* buffer, size_t count) {
  if (remaining_ == 0 || count == 0) return 0;
  const size_t n = input_.Read(buffer, static_cast<size_t>(std::min<uint64_t>(count, remaining_)));
  remaining_ = n == 0 ? 0 : remaining_ - n;
  return n;
}

void TCGIRequest::FinishContent() {
  if (!contentRead_) {
    ReadContent();
    return;
  }
  char sink[16384];
  while (ReadBody(sink, sizeof sink) > 0) {
  }
}

std::string TCGIRequest::GetStringVariable(TRequestField field) const {
  const TRequestFieldInfo& info = RequestFieldInfo(field);
  if (info.kind == TRequestFieldKind::Body) return Content();
  return GetFieldByName(info.variable);
}

std::string TCGIRequest::GetFieldByName(std::string_view name) const {
  std::string value = environment_.Get(name);
  if (value.empty()) value = environment_.Get(ToggledHttpName(name));
  return value;
}

void TCGIRequest::ReadContent() const {
  if (contentRead_) return;
  contentRead_ = true;
  if (remaining_ == 0) return;
  TInputSource& input = input_;
  const uint64_t wanted = remaining_;
  remaining_ = 0;
  // Memory is reserved ahead of the data but not touched until data arrives. A body that
  // fills the first, capped reservation has shown that it is real; the next one is
  // kGrowth times larger (at most the announced length), so a large body is copied at
  // most a few times, and its first copy is at most kMaxInitialReserve bytes.
  ReserveLarge(content_, static_cast<size_t>(std::min<uint64_t>(wanted, kMaxInitialReserve)));
  size_t got = 0;
  while (got < wanted) {
    if (got == content_.size()) {
      if (got == content_.capacity())
        ReserveLarge(content_, static_cast<size_t>(std::min<uint64_t>(
                                   wanted, static_cast<uint64_t>(got) * kGrowth)));
      // A small step: its zero fill is still in the cache when the read overwrites it.
      content_.resize(static_cast<size_t>(
          std::min<uint64_t>({wanted, got + kStep, content_.capacity()})));
    }
    const size_t n = input.Read(content_.data() + got, content_.size() - got);
    if (n == 0) break;
    got += n;
  }
  content_.resize(got);
  if (content_.capacity() > 2 * got + 4096) content_.shrink_to_fit();  // short body
}

}  // namespace norvo
