// CGI request: variable lookup with the "HTTP_" fallback, and the body read once.
#include "host/CGIRequest.h"

#include <algorithm>

#include "platform/MemoryAdvice.h"

namespace norvo {

TCGIRequest::TCGIRequest(TCGIEnvironment environment, TInputSource& input)
    : environment_(std::move(environment)) {
  ReadContent(input);
  InitMethodType();
}

std::string TCGIRequest::GetStringVariable(TRequestField field) const {
  const TRequestFieldInfo& info = RequestFieldInfo(field);
  if (info.kind == TRequestFieldKind::Body) return content_;
  return GetFieldByName(info.variable);
}

std::string TCGIRequest::GetFieldByName(std::string_view name) const {
  std::string value = environment_.Get(name);
  if (value.empty()) value = environment_.Get(ToggledHttpName(name));
  return value;
}

void TCGIRequest::ReadContent(TInputSource& input) {
  const int64_t length = ContentLength();
  if (length <= 0) return;
  const uint64_t wanted = static_cast<uint64_t>(length);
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
