// CGI request: variable lookup with the "HTTP_" fallback, and the body read once.
#include "host/CGIRequest.h"

#include <algorithm>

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
  // Reserved memory is not touched until data arrives; the buffer is extended a chunk at
  // a time, so a short body never costs the announced length.
  content_.reserve(static_cast<size_t>(std::min<uint64_t>(wanted, kMaxInitialReserve)));
  constexpr size_t kChunk = 1u << 20;
  size_t got = 0;
  while (got < wanted) {
    if (got == content_.size()) {
      const uint64_t step = std::max<uint64_t>(kChunk, content_.size() / 2);
      content_.resize(static_cast<size_t>(std::min<uint64_t>(wanted, content_.size() + step)));
    }
    const size_t n = input.Read(content_.data() + got, content_.size() - got);
    if (n == 0) break;
    got += n;
  }
  content_.resize(got);
  if (content_.capacity() > 2 * got + 4096) content_.shrink_to_fit();  // short body
}

}  // namespace norvo
