// The kept parser: expat's own reset between documents, and a count of the memory the
// parser holds (through its memory functions) to decide whether it is worth keeping.
#include "xml/XmlParserReuse.h"

#include <expat.h>

#include <cstdlib>

#include "platform/AllocationSize.h"
#include "platform/Exception.h"

namespace norvo {

namespace {

thread_local XmlParserReuse* tReuse = nullptr;
// Bytes held by the kept parser of this thread (only that parser allocates through
// the counting functions, and only on its own thread).
thread_local std::size_t tKeptBytes = 0;

void* CountingMalloc(std::size_t size) {
  void* p = std::malloc(size);
  if (p) tKeptBytes += AllocationSize(p);
  return p;
}

void* CountingRealloc(void* p, std::size_t size) {
  const std::size_t old = p ? AllocationSize(p) : 0;
  void* q = std::realloc(p, size);
  if (q) {
    tKeptBytes += AllocationSize(q);
    tKeptBytes -= old;
  } else if (size == 0) {
    tKeptBytes -= old;
  }
  return q;
}

void CountingFree(void* p) {
  if (!p) return;
  tKeptBytes -= AllocationSize(p);
  std::free(p);
}

const XML_Memory_Handling_Suite kCountingMemory = {&CountingMalloc, &CountingRealloc,
                                                   &CountingFree};

}  // namespace

XmlParserReuse::XmlParserReuse() noexcept : outer_(tReuse) { tReuse = this; }

XmlParserReuse::~XmlParserReuse() {
  if (kept_ && !lent_) XML_ParserFree(kept_);
  tReuse = outer_;
}

ExpatParser::ExpatParser(char nameSeparator) {
  const XML_Char separator[] = {nameSeparator, '\0'};
  XmlParserReuse* reuse = tReuse;
  if (reuse && !reuse->lent_) {
    if (!reuse->kept_) reuse->kept_ = XML_ParserCreate_MM(nullptr, &kCountingMemory, separator);
    if (reuse->kept_) {
      reuse->lent_ = true;
      keeper_ = reuse;
      parser_ = reuse->kept_;
      return;
    }
  }
  parser_ = XML_ParserCreateNS(nullptr, nameSeparator);
  if (!parser_) throw EOutOfMemory("Out of memory");
}

ExpatParser::~ExpatParser() {
  if (!keeper_) {
    XML_ParserFree(parser_);
    return;
  }
  // Back to the state of a parser just created: no handlers, no user data, no bindings,
  // no names, no encoding; only its memory stays for the next document.
  keeper_->lent_ = false;
  if (!XML_ParserReset(parser_, nullptr) || tKeptBytes > XmlParserReuse::kKeptBytesMax) {
    XML_ParserFree(parser_);
    keeper_->kept_ = nullptr;
  }
}

}  // namespace norvo
