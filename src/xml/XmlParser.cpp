// expat adapter: callbacks build the tree; the input is fed in chunks so that expat's own
// buffer stays small, and character data of one text node is gathered into one string.
// Long texts are taken between chunks without expat, and a large one is built over the
// input it came from when the parser owns that input.
#include "xml/XmlParser.h"

#include <expat.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "platform/ByteSearch.h"
#include "platform/HashSalt.h"
#include "platform/MemoryAdvice.h"
#include "platform/Text.h"
#include "xml/XmlNamespaces.h"
#include "xml/XmlParseObserver.h"
#include "xml/XmlParserReuse.h"
#include "xml/XmlUtf8.h"

namespace norvo {

EDOMParseError::EDOMParseError(std::string reason, long line, std::string lineText)
    : Exception(reason + "\r\nLine: " + std::to_string(line) + "\r\n" + lineText),
      reason_(std::move(reason)),
      line_(line),
      lineText_(std::move(lineText)) {}

namespace {

// Separates URI, local name and prefix in expat's names; 0x01 is not an XML character,
// so no URI can contain it.
constexpr char kNameSeparator = '\x01';
constexpr std::size_t kChunkSize = 256 * 1024;
constexpr std::size_t kLineChars = 40;
constexpr std::size_t kLineHeadBytes = kLineChars * 4;
// A text node that grows past this reserves room for the rest of the input at once,
// instead of being copied on every doubling.
constexpr std::size_t kLargeText = 1 << 20;
// Diverted text is handed on in pieces of about this size.
constexpr std::size_t kDivertPiece = 256 * 1024;
// Largest input whose diverted text is written out while it is scanned: a streamed piece.
constexpr std::size_t kDivertCopyMax = kChunkSize + 16;

// Bytes that stand for themselves in element content, whatever the encoding of an 8-bit
// document: printable ASCII but the markup characters (and ">", which could close "]]>"),
// tab and line feed. A carriage return is not among them: it is a line end to normalise.
struct PlainTable {
  bool plain[256] = {};
  constexpr PlainTable() {
    for (int c = 0x20; c < 0x7F; ++c) plain[c] = c != '<' && c != '&' && c != ']' && c != '>';
    plain[int('\t')] = plain[int('\n')] = true;
  }
};
constexpr PlainTable kPlain;

using Lanes = unsigned char __attribute__((vector_size(16)));
using LaneMask = signed char __attribute__((vector_size(16)));

constexpr Lanes kLaneIndex = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

// The sum of the sixteen byte counters.
std::uint64_t LaneSum(Lanes counters) noexcept {
  unsigned char bytes[16];
  std::memcpy(bytes, &counters, 16);
  std::uint64_t sum = 0;
  for (unsigned char b : bytes) sum += b;
  return sum;
}

// Line feeds counted sixteen byte lanes at a time: a lane counter is added up only before
// it could overflow, and at the end, not for every stretch of plain bytes.
class LineFeedCount {
public:
  // Counts the line feeds among the first `count` lanes of `v`.
  void Add(Lanes v, unsigned count) noexcept {
    const LaneMask feeds = (v == '\n') & (kLaneIndex < static_cast<unsigned char>(count));
    lanes_ -= reinterpret_cast<Lanes>(feeds);  // a match is all ones: minus one is plus one
    if (++rounds_ == 255) Flush();
  }
  void Add(std::uint64_t feeds) noexcept { total_ += feeds; }
  std::uint64_t Total() noexcept {
    Flush();
    return total_;
  }

private:
  void Flush() noexcept {
    total_ += LaneSum(lanes_);
    lanes_ = Lanes{};
    rounds_ = 0;
  }
  Lanes lanes_ = {};
  unsigned rounds_ = 0;
  std::uint64_t total_ = 0;
};

// Bit i set when lane i of `plain` is false (not plain).
unsigned NotPlainBits(LaneMask plain) noexcept {
#if defined(__SSE2__)
  return ~static_cast<unsigned>(_mm_movemask_epi8(reinterpret_cast<__m128i>(plain))) & 0xFFFFu;
#else
  unsigned bits = 0;
  for (int i = 0; i < 16; ++i)
    if (!plain[i]) bits |= 1u << i;
  return bits;
#endif
}

// How many plain bytes start at `p`: sixteen at a time with the compiler's vector extension
// (SSE2 on x86-64), the last few one by one. With `lines`, the line feeds among them are
// counted on the way (a separate count would read the run again). With kCopy, the bytes
// are also copied to `out` sixteen at a time (the block that ends them is stored whole),
// so `out` needs room for `end - p` bytes.
template <bool kCopy>
std::size_t PlainLength(const char* p, const char* end, LineFeedCount* lines,
                        char* out = nullptr) noexcept {
  const char* const start = p;
  while (end - p >= 16) {
    Lanes v;
    std::memcpy(&v, p, 16);
    if constexpr (kCopy) std::memcpy(out + (p - start), &v, 16);
    const LaneMask plain = ((v >= 0x20) & (v <= 0x7E) & (v != '<') & (v != '&') & (v != ']') &
                            (v != '>')) |
                           (v == '\t') | (v == '\n');
    const unsigned bits = NotPlainBits(plain);
    if (bits != 0) {
      const unsigned n = static_cast<unsigned>(__builtin_ctz(bits));
      if (lines) lines->Add(v, n);
      return static_cast<std::size_t>(p - start) + n;
    }
    if (lines) lines->Add(v, 16);
    p += 16;
  }
  const char* const tail = p;
  while (p < end && kPlain.plain[static_cast<unsigned char>(*p)]) {
    if constexpr (kCopy) out[p - start] = *p;
    ++p;
  }
  if (lines) lines->Add(static_cast<std::uint64_t>(std::count(tail, p, '\n')));
  return static_cast<std::size_t>(p - start);
}

// Line ends and references that a text run takes besides plain bytes, with the text each
// stands for: the line breaks of Base64 as clients write them.
struct TextRunEscape {
  std::string_view input;
  char text;
};
constexpr TextRunEscape kTextRunEscapes[] = {
    {"\r\n", '\n'}, {"&#13;", '\r'}, {"&#xD;", '\r'}, {"&#xd;", '\r'}};

// The escape that starts at `p`, if any.
const TextRunEscape* TextRunEscapeAt(const char* p, const char* end) noexcept {
  if (p == end || (*p != '\r' && *p != '&')) return nullptr;
  for (const TextRunEscape& e : kTextRunEscapes)
    if (static_cast<std::size_t>(end - p) >= e.input.size() &&
        std::memcmp(p, e.input.data(), e.input.size()) == 0)
      return &e;
  return nullptr;
}

// Length of the end of `piece` that may be the start of an escape cut by the end of the
// piece ("\r", "&#1", ...); 0 when it cannot be.
std::size_t CutEscapeLength(std::string_view piece) noexcept {
  for (std::size_t n = std::min<std::size_t>(piece.size(), 4); n > 0; --n) {
    const std::string_view tail = piece.substr(piece.size() - n);
    for (const TextRunEscape& e : kTextRunEscapes)
      if (e.input.size() > n && e.input.substr(0, n) == tail) return n;
  }
  return 0;
}

// A stretch of element content that is text and nothing else.
struct TextRun {
  std::size_t inputLength = 0;
  std::size_t textLength = 0;
  std::uint64_t lines = 0;  // line ends in the input
  bool escaped = false;     // the text differs from the input
};

// Scans the text run from `from` on. With `out`, the text of a run with escapes is written
// there in the same pass (a run without them is its own text, and nothing is written);
// `out` needs room for the rest of the input and must not overlap it.
TextRun ScanTextRun(std::string_view input, std::size_t from, char* out = nullptr) noexcept {
  const char* const start = input.data() + from;
  const char* const end = input.data() + input.size();
  const char* p = start;
  char* q = nullptr;  // where the text goes on, once an escape is met
  LineFeedCount lines;
  TextRun run;
  for (;;) {
    const std::size_t n = q ? PlainLength<true>(p, end, &lines, q) : PlainLength<false>(p, end, &lines);
    p += n;
    run.textLength += n;
    if (q) q += n;
    const TextRunEscape* e = TextRunEscapeAt(p, end);
    if (!e) break;
    if (out && !q) {
      std::memcpy(out, start, static_cast<std::size_t>(p - start));
      q = out + (p - start);
    }
    if (q) *q++ = e->text;
    p += e->input.size();
    run.textLength += 1;
    run.escaped = true;
    if (e->text == '\n') lines.Add(1);
  }
  run.inputLength = static_cast<std::size_t>(p - start);
  run.lines = lines.Total();
  return run;
}

// Writes the text of a run to `out`, which may be the run's own input or before it: the
// text is never longer.
void CopyTextRun(const char* in, std::size_t inputLength, char* out) noexcept {
  const char* const end = in + inputLength;
  while (in < end) {
    const std::size_t n = PlainLength<false>(in, end, nullptr);
    std::memmove(out, in, n);
    in += n;
    out += n;
    if (in == end) break;
    const TextRunEscape* e = TextRunEscapeAt(in, end);
    in += e->input.size();
    *out++ = e->text;
  }
}

enum class Family { EightBit, Utf16LE, Utf16BE };

Family DetectFamily(std::string_view b) {
  if (b.size() < 2) return Family::EightBit;
  auto b0 = static_cast<unsigned char>(b[0]), b1 = static_cast<unsigned char>(b[1]);
  if ((b0 == 0xFE && b1 == 0xFF) || (b0 == 0 && b1 == '<')) return Family::Utf16BE;
  if ((b0 == 0xFF && b1 == 0xFE) || (b0 == '<' && b1 == 0)) return Family::Utf16LE;
  return Family::EightBit;
}

bool IsXmlSpaceOnly(std::string_view s) noexcept {
  for (char c : s)
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return false;
  return true;
}

// Splits expat's "uri SEP local SEP prefix" (parts missing when empty).
void SplitTriplet(std::string_view s, std::string_view& uri, std::string_view& local,
                  std::string_view& prefix) noexcept {
  std::size_t a = s.find(kNameSeparator);
  if (a == std::string_view::npos) {
    uri = {};
    local = s;
    prefix = {};
    return;
  }
  uri = s.substr(0, a);
  std::size_t b = s.find(kNameSeparator, a + 1);
  if (b == std::string_view::npos) {
    local = s.substr(a + 1);
    prefix = {};
  } else {
    local = s.substr(a + 1, b - a - 1);
    prefix = s.substr(b + 1);
  }
}

// The first characters of a line of 8-bit input, as UTF-8. A NUL shows as "?", as an
// invalid byte does: the message is passed on as a C string, which would end there.
std::string LineHeadToUtf8(std::string_view head, bool latin1) {
  head = head.substr(0, head.find_first_of("\r\n"));
  if (head.size() >= 3 && head.substr(0, 3) == "\xEF\xBB\xBF") head.remove_prefix(3);
  std::string out;
  if (latin1) {
    out = Latin1ToUtf8(head.substr(0, kLineChars));
    std::replace(out.begin(), out.end(), '\0', '?');
    return out;
  }
  std::size_t chars = 0;
  for (std::size_t i = 0; i < head.size() && chars < kLineChars; ++chars) {
    std::size_t len = Utf8SequenceLength(head, i);
    if (len == 0 || head[i] == '\0') {
      out += '?';
      ++i;
    } else {
      out.append(head.data() + i, len);
      i += len;
    }
  }
  return out;
}

// The first characters of the line holding `offset` in UTF-16 input, as UTF-8.
std::string Utf16LineText(std::string_view b, std::uint64_t offset, bool littleEndian) {
  auto unit = [&](std::size_t i) -> char32_t {
    auto lo = static_cast<unsigned char>(b[i + (littleEndian ? 0 : 1)]);
    auto hi = static_cast<unsigned char>(b[i + (littleEndian ? 1 : 0)]);
    return char32_t(hi << 8 | lo);
  };
  std::size_t units = b.size() / 2;
  std::size_t e = std::min<std::uint64_t>(offset, b.size()) / 2;
  std::size_t start = 0;
  for (std::size_t i = e; i > 0; --i) {
    char32_t u = unit((i - 1) * 2);
    if (u == '\n' || u == '\r') {
      start = i;
      break;
    }
  }
  std::string out;
  std::size_t chars = 0;
  for (std::size_t i = start; i < units && chars < kLineChars; ++i) {
    char32_t u = unit(i * 2);
    if (u == '\n' || u == '\r') break;
    if (i == 0 && u == 0xFEFF) continue;
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
      char32_t low = unit((i + 1) * 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
        ++i;
        ++chars;
        continue;
      }
    }
    if ((u >= 0xD800 && u <= 0xDFFF) || u == 0)
      out += '?';
    else
      AppendUtf8(out, u);
    ++chars;
  }
  return out;
}

// The input of ParseXmlReleasing once it has been parsed: its pages are given back to the
// system, or lent to the text being built; either way, what an error message may still
// need is kept: the start of the line that runs into the rest.
class InputReleaser {
public:
  explicit InputReleaser(std::string& bytes) : bytes_(bytes) {
    lineHead_ = std::string(std::string_view(bytes_).substr(0, kLineHeadBytes));
  }

  std::string& Bytes() noexcept { return bytes_; }

  // Everything before `offset` has been parsed. Its whole pages go back to the system,
  // unless `lend`: then they are about to hold text, and giving them back would only
  // make the kernel clear them again (slowly, on a virtual machine).
  void ReleaseBefore(std::uint64_t offset, bool lend) {
    if (offset <= released_ || (!lend && offset < released_ + kReleaseStep)) return;
    std::string_view region(bytes_.data() + released_, offset - released_);
    const char* lf = FindLastByte(region.data(), '\n', region.size());
    const char* cr = FindLastByte(region.data(), '\r', region.size());
    const char* last = lf;
    if (cr && (!last || cr > last)) last = cr;
    if (last) {
      std::size_t start = static_cast<std::size_t>(last - bytes_.data()) + 1;
      lineHead_ = std::string(std::string_view(bytes_).substr(start, kLineHeadBytes));
    }
    if (!lend) ReleasePages(bytes_.data() + released_, offset - released_);
    released_ = offset;
  }

  // Input before this offset is no longer read, and may be overwritten.
  std::uint64_t Released() const noexcept { return released_; }
  // Start of the line that holds the first byte still kept.
  const std::string& LineHead() const noexcept { return lineHead_; }

private:
  std::string& bytes_;
  std::uint64_t released_ = 0;
  std::string lineHead_;
};

}  // namespace

// Receives expat's callbacks and grows the tree.
class XmlTreeBuilder {
public:
  XmlTreeBuilder(XmlDocumentOptions options, std::uint64_t totalSize)
      : parser_(kNameSeparator),
        doc_(std::make_unique<XmlDocument>(std::move(options))),
        totalSize_(totalSize) {
    XML_Parser p = parser_.get();
    XML_SetHashSalt(p, HashSalt());
    XML_SetUserData(p, this);
    XML_SetReturnNSTriplet(p, 1);
    XML_SetElementHandler(p, &Guard<&OnStart>::Call, &Guard<&OnEnd>::Call);
    XML_SetCharacterDataHandler(p, &Guard<&OnCharacters>::Call);
    XML_SetCdataSectionHandler(p, &Guard<&OnCDataStart>::Call, &Guard<&OnCDataEnd>::Call);
    XML_SetCommentHandler(p, &Guard<&OnComment>::Call);
    XML_SetProcessingInstructionHandler(p, &Guard<&OnProcessingInstruction>::Call);
    XML_SetStartNamespaceDeclHandler(p, &Guard<&OnNamespaceDeclaration>::Call);
    XML_SetStartDoctypeDeclHandler(p, &Guard<&OnDoctype>::Call);
    XML_SetXmlDeclHandler(p, &Guard<&OnXmlDeclaration>::Call);
  }

  // After Feed failed: throws what a handler threw, if one did; an exhausted memory reads
  // as EOutOfMemory, as everywhere in the service.
  void RethrowHandlerFailure() const {
    if (!failure_) return;
    try {
      std::rethrow_exception(failure_);
    } catch (const std::bad_alloc&) {
      throw EOutOfMemory("Out of memory");
    }
  }

  // False when the document is not well-formed (or was refused).
  bool Feed(const char* data, std::size_t size, bool final) {
    lastCharsEnd_ = nullptr;
    return XML_Parse(parser_.get(), data, static_cast<int>(size), final) == XML_STATUS_OK;
  }

  // ---- text runs
  //
  // A long text in element content (a file's Base64) would cost expat a tokenising pass
  // and a line-counting pass over every byte, and a callback per line. When expat has just
  // reported character data up to the very end of the input it was given, nothing of it is
  // pending, and the text that follows (plain bytes and the usual line breaks) is taken
  // here, and expat goes on after it. Expat's positions then lack the bytes and lines
  // taken, which are added back wherever a position is read.

  // Takes the text run from `offset` on, if expat has just reported character data up to
  // there (in element content, outside CDATA); returns how many input bytes it took.
  std::size_t TakeTextRun(std::string_view input, std::uint64_t offset) {
    if (!lastCharsEnd_ || !current_ || inCData_) return 0;
    int at = 0, size = 0;
    const char* context = XML_GetInputContext(parser_.get(), &at, &size);
    if (!context || lastCharsEnd_ != context + size) return 0;
    const std::size_t from = static_cast<std::size_t>(offset);
    // Diverted text with escapes is written out in the scanning pass itself.
    char* const copy = Diverting() ? DivertCopy(input.size() - from) : nullptr;
    const TextRun run = ScanTextRun(input, from, copy);
    if (run.inputLength == 0) return 0;
    skippedLines_ += run.lines;
    skippedBytes_ += run.inputLength;
    if (copy && run.escaped) {
      PassDiverted();
      Divert(std::string_view(copy, run.textLength));
    } else {
      AppendTextRun(input, from, run);
    }
    return run.inputLength;
  }

  // Lets a large text be built over the input it came from (ParseXmlReleasing).
  void LendInput(InputReleaser& input) noexcept { input_ = &input; }
  void Observe(XmlParseObserver& observer) noexcept { observer_ = &observer; }

  // After each piece of input: the parsed part is released, and text waiting to go over
  // it is moved there.
  void AfterFeed() {
    if (!input_) return;
    NoteEvent();
    input_->ReleaseBefore(lastEventStart_, overInput_);
    if (overInput_) PlaceText();
  }

  std::unique_ptr<XmlDocument> Take() {
    // The text built over the input becomes its node's data: the input's buffer, cut to
    // the text's length, with nothing copied.
    if (textOverInput_) {
      std::string& bytes = input_->Bytes();
      bytes.resize(textOverInputSize_);
      textOverInput_->SetData(std::move(bytes));
      textOverInput_ = nullptr;
    }
    return std::move(doc_);
  }

  // Input offset of the latest event: expat never reports an error before it.
  std::uint64_t LastEventStart() const noexcept { return lastEventStart_; }
  bool DeclaresLatin1() const noexcept { return latin1_; }

  std::string ErrorReason() const {
    if (doctype_) return std::string(kDoctypeRefused);
    return XML_ErrorString(XML_GetErrorCode(parser_.get()));
  }
  long ErrorLine() const {
    if (doctype_) return doctypeLine_;
    return static_cast<long>(XML_GetCurrentLineNumber(parser_.get()) + skippedLines_);
  }
  std::uint64_t ErrorOffset() const {
    if (doctype_) return doctypeOffset_;
    return InputOffset();
  }

private:
  static XmlTreeBuilder& Self(void* user) { return *static_cast<XmlTreeBuilder*>(user); }

  // expat is C: an exception (a failed allocation, mostly) must not unwind through it. Each
  // handler runs guarded; the first exception is kept and stops the parser, and the
  // handlers that expat still calls after that do nothing, since the tree is no longer
  // consistent.
  template <auto Handler>
  struct Guard;
  template <class... Args, void (*Handler)(void*, Args...)>
  struct Guard<Handler> {
    static void XMLCALL Call(void* user, Args... args) noexcept {
      XmlTreeBuilder& b = Self(user);
      if (b.failure_) return;
      try {
        Handler(user, args...);
      } catch (...) {
        b.failure_ = std::current_exception();
        XML_StopParser(b.parser_.get(), XML_FALSE);
      }
    }
  };

  // Input offset of the current event.
  std::uint64_t InputOffset() const {
    XML_Index i = XML_GetCurrentByteIndex(parser_.get());
    return (i < 0 ? 0 : static_cast<std::uint64_t>(i)) + skippedBytes_;
  }

  void NoteEvent() { lastEventStart_ = std::max(lastEventStart_, InputOffset()); }

  void FlushText() {
    lastCharsEnd_ = nullptr;
    if (Diverting()) {
      FlushDiverted();
      return;
    }
    if (overInput_) {
      FinishTextOverInput(XmlNodeType::Text);
      return;
    }
    if (text_.empty() || !current_) {
      text_.clear();
      return;
    }
    if (!IsXmlSpaceOnly(text_)) EmitText(XmlNodeType::Text);
    text_.clear();
  }

  // A text node for what text_ holds: a short one is copied into the document (text_
  // keeps its room for the next), a long one is taken over whole. text_ is left empty.
  void EmitText(XmlNodeType type) {
    if (text_.size() < XmlElement::kKeptAsIs) {
      if (type == XmlNodeType::Text)
        current_->AppendShortText(*doc_, text_);
      else
        current_->AppendTextNode(*doc_, type, text_);
      text_.clear();
    } else {
      current_->AppendOwnedText(*doc_, type, std::move(text_));
      text_ = std::string();
    }
  }

  static void XMLCALL OnStart(void* user, const XML_Char* name, const XML_Char** atts) {
    XmlTreeBuilder& b = Self(user);
    b.NoteEvent();
    b.FlushText();
    std::string_view uri, local, prefix;
    SplitTriplet(name, uri, local, prefix);
    XmlDocument& doc = *b.doc_;
    XmlArena& arena = doc.Arena();
    if (b.divertElement_ && b.current_ == b.divertElement_) {
      // A child the diversion may take: where the tree and the memory stood before it.
      b.current_->FirstChild();  // a text kept inside becomes a node before the mark
      b.childMark_ = arena.Position();
      b.childPreviousSibling_ = b.current_->content_.children.last;
      b.childInterned_ = doc.InternedCount();
    }
    const XmlName* elementName = doc.InternName(prefix, local, uri);
    XmlElement* element =
        b.current_ ? &b.current_->AppendElement(doc, elementName) : &doc.MakeRoot(elementName);
    std::size_t count = b.pendingDeclarations_.size();
    for (const XML_Char** at = atts; *at; at += 2) ++count;
    element->ReserveAttributes(doc, count);
    // expat reports declarations apart from the attributes; they come first here.
    for (const auto& [declName, declUri] : b.pendingDeclarations_) {
      XmlAttribute& a = element->PushAttribute(doc);
      a.name = declName;
      a.localName = declName.size() == 5 ? declName : declName.substr(6);
      a.namespaceURI = kXmlnsNamespace;
      a.value = declUri;
      element->MarkDeclaring(doc);
    }
    b.pendingDeclarations_.clear();
    for (const XML_Char** at = atts; *at; at += 2) {
      XmlAttribute& a = element->PushAttribute(doc);
      SplitTriplet(at[0], uri, local, prefix);
      a.name = prefix.empty() ? arena.Copy(local) : arena.Concat({prefix, ":", local});
      a.localName = a.name.substr(a.name.size() - local.size());
      a.namespaceURI = doc.InternURI(uri);
      a.value = arena.Copy(at[1]);
    }
    b.current_ = element;
    if (b.observer_) {
      std::shared_ptr<XmlTextDiversion> diversion = b.observer_->ElementStarted(*element);
      if (diversion && !b.divertElement_) {
        b.divertElement_ = element;
        b.diversion_ = std::move(diversion);
      }
    }
  }

  static void XMLCALL OnEnd(void* user, const XML_Char*) {
    XmlTreeBuilder& b = Self(user);
    b.NoteEvent();
    b.FlushText();
    XmlElement& ended = *b.current_;
    if (&ended == b.divertElement_) {
      if (b.diversion_->Finish()) {
        XmlTextNode& mark = ended.AppendTextNode(*b.doc_, XmlNodeType::Text, {});
        mark.TheExtra(*b.doc_).diversion = b.doc_->KeepDiversion(b.diversion_);
      }
      b.divertElement_ = nullptr;
      b.diversion_.reset();
      b.text_ = std::string();
    }
    if (b.observer_) b.observer_->ElementEnded(ended);
    b.current_ = ended.ParentElement();
    if (b.divertElement_ && b.current_ == b.divertElement_ && b.diversion_->TakeChild(ended))
      b.DropLastChild();
  }

  // Takes the child that just ended out of the diverted element. Its memory is reused
  // unless a name was stored for the first time while it was built (the document still
  // refers to that).
  void DropLastChild() noexcept {
    XmlElement& parent = *current_;
    parent.content_.children.last = childPreviousSibling_;
    if (childPreviousSibling_)
      childPreviousSibling_->next_ = nullptr;
    else
      parent.content_.children.first = nullptr;
    --parent.count_;
    if (doc_->InternedCount() == childInterned_) {
      doc_->Arena().RollBack(childMark_);
      // A later element may take the dropped one's address.
      doc_->NamespacesChanged();
    }
  }

  // ---- diverted text
  //
  // The text of the element an observer asked for goes to its diversion in pieces; the
  // tree keeps an empty marked node for each run that is not white space only.

  bool Diverting() const noexcept { return divertElement_ && current_ == divertElement_ && !inCData_; }

  void Divert(std::string_view text) {
    if (!divertedNonSpace_ && !IsXmlSpaceOnly(text)) divertedNonSpace_ = true;
    diversion_->Append(text);
  }

  void PassDiverted() {
    if (text_.empty()) return;
    Divert(text_);
    text_.clear();
  }

  // Room for the text of `inputLength` bytes of input, or nullptr when that is more than
  // a streamed piece holds (the text then goes through text_).
  char* DivertCopy(std::size_t inputLength) {
    if (inputLength > kDivertCopyMax) return nullptr;
    if (!divertCopy_) divertCopy_ = std::make_unique_for_overwrite<char[]>(kDivertCopyMax);
    return divertCopy_.get();
  }

  void FlushDiverted() {
    PassDiverted();
    if (!diversion_->Holds()) {
      std::string text = diversion_->TakeBack();
      if (divertedNonSpace_) current_->AppendOwnedText(*doc_, XmlNodeType::Text, std::move(text));
    } else if (divertedNonSpace_) {
      XmlTextNode& node = current_->AppendTextNode(*doc_, XmlNodeType::Text, {});
      node.TheExtra(*doc_).diversion = doc_->KeepDiversion(diversion_);
    }
    divertedNonSpace_ = false;
  }

  static void XMLCALL OnCharacters(void* user, const XML_Char* s, int len) {
    XmlTreeBuilder& b = Self(user);
    b.AppendText(s, static_cast<std::size_t>(len));
    b.lastCharsEnd_ = s + len;
  }

  void AppendText(const char* s, std::size_t len) {
    if (Diverting() && text_.size() + len > kDivertPiece) PassDiverted();
    const std::size_t need = text_.size() + len;
    if (need > text_.capacity())
      GrowText(need);
    else if ((charEvents_++ & 1023) == 0)
      NoteEvent();
    text_.append(s, len);
  }

  // Appends the text of a run. Over the input, it goes to its place directly, behind its
  // own input.
  void AppendTextRun(std::string_view input, std::size_t offset, const TextRun& run) {
    if (Diverting() && !run.escaped) {
      // The text is the input itself: handed on as it stands, without a copy.
      PassDiverted();
      Divert(input.substr(offset, run.inputLength));
      return;
    }
    if (Diverting() && text_.size() + run.textLength > kDivertPiece) PassDiverted();
    if (!overInput_ && CanBuildOverInput() && text_.size() + run.textLength >= kLargeText)
      overInput_ = true;
    if (overInput_) {
      input_->ReleaseBefore(offset + run.inputLength, true);
      PlaceText();
      if (text_.empty()) {
        CopyTextRun(input.data() + offset, run.inputLength, input_->Bytes().data() + placed_);
        placed_ += run.textLength;
        return;
      }
    }
    const std::size_t old = text_.size();
    if (old + run.textLength > text_.capacity()) GrowText(old + run.textLength);
    text_.resize(old + run.textLength);
    CopyTextRun(input.data() + offset, run.inputLength, text_.data() + old);
  }

  // Doubles a small text's room. A large one reserves room for the rest of the input at
  // once: input bytes bound the rest of the text (UTF-8 stays the same size), so it grows
  // to its end without another copy. When the input may be lent, a large text goes over
  // the parsed input instead, and text_ only holds the part waiting for room there.
  void GrowText(std::size_t need) {
    std::size_t room = std::max(need, 2 * text_.capacity());
    if (text_.size() >= kLargeText && !overInput_) {
      if (CanBuildOverInput()) {
        overInput_ = true;
      } else {
        NoteEvent();
        const std::uint64_t rest =
            totalSize_ > lastEventStart_ ? totalSize_ - lastEventStart_ : 0;
        room = static_cast<std::size_t>(std::max<std::uint64_t>(need + rest, room));
      }
    }
    ReserveLarge(text_, room);
  }

  // ---- a large text over the parsed input
  //
  // The text is written at the start of the input buffer, up to what has been released:
  // text never outruns the input it comes from (UTF-8 or ASCII bytes stay as long, line
  // ends and references only get shorter), so it stays behind the parser, and once the
  // parse is over the buffer becomes the text node's data. The request is then held once,
  // and no fresh memory is touched for the text. One text per document can do this;
  // Latin-1 input, whose characters may grow, cannot.

  bool CanBuildOverInput() const noexcept {
    return input_ && !divertElement_ && !latin1_ && !overInput_ && !textOverInput_ && !overInputUsed_;
  }

  // Moves waiting text over the released input, as far as it reaches.
  void PlaceText() {
    std::string& bytes = input_->Bytes();
    const std::uint64_t room = input_->Released() - placed_;
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(text_.size(), room));
    if (n == 0) return;
    std::memcpy(bytes.data() + placed_, text_.data(), n);
    placed_ += n;
    text_.erase(0, n);
  }

  void FinishTextOverInput(XmlNodeType type) {
    overInput_ = false;
    overInputUsed_ = true;
    // The input up to this event is parsed and holds room for the whole text.
    NoteEvent();
    input_->ReleaseBefore(lastEventStart_, true);
    PlaceText();
    std::string& bytes = input_->Bytes();
    if (!text_.empty()) {
      // Not reached while text is no longer than its input; kept for safety.
      std::string whole(bytes.data(), placed_);
      whole += text_;
      placed_ = 0;
      text_ = std::move(whole);
      if (type == XmlNodeType::CData) {
        if (current_) EmitText(type);
        text_ = std::string();
      } else {
        FlushText();
      }
      return;
    }
    text_ = std::string();
    const std::string_view text(bytes.data(), placed_);
    placed_ = 0;
    if (!current_ || (type == XmlNodeType::Text && IsXmlSpaceOnly(text))) return;
    textOverInput_ = &current_->AppendTextNode(*doc_, type, {});
    textOverInputSize_ = text.size();
  }

  static void XMLCALL OnCDataStart(void* user) {
    XmlTreeBuilder& b = Self(user);
    b.FlushText();
    b.inCData_ = true;
  }

  static void XMLCALL OnCDataEnd(void* user) {
    XmlTreeBuilder& b = Self(user);
    b.inCData_ = false;
    b.lastCharsEnd_ = nullptr;
    if (b.overInput_) {
      b.FinishTextOverInput(XmlNodeType::CData);
      return;
    }
    // A CDATA section is a node of its own, kept even when empty or blank.
    if (b.current_) b.EmitText(XmlNodeType::CData);
    b.text_.clear();
  }

  static void XMLCALL OnComment(void* user, const XML_Char* data) {
    XmlTreeBuilder& b = Self(user);
    b.FlushText();
    if (b.current_) b.current_->AppendTextNode(*b.doc_, XmlNodeType::Comment, data);
  }

  static void XMLCALL OnProcessingInstruction(void* user, const XML_Char* target,
                                              const XML_Char* data) {
    XmlTreeBuilder& b = Self(user);
    b.FlushText();
    if (!b.current_) return;
    XmlTextNode& node =
        b.current_->AppendTextNode(*b.doc_, XmlNodeType::ProcessingInstruction, data ? data : "");
    node.TheExtra(*b.doc_).target = b.doc_->Arena().Copy(target);
  }

  static void XMLCALL OnNamespaceDeclaration(void* user, const XML_Char* prefix,
                                             const XML_Char* uri) {
    // Stored where the attribute will point, as "xmlns" or "xmlns:prefix".
    XmlTreeBuilder& b = Self(user);
    XmlArena& arena = b.doc_->Arena();
    b.pendingDeclarations_.emplace_back(
        prefix && *prefix ? arena.Concat({"xmlns:", prefix}) : std::string_view("xmlns"),
        arena.Copy(uri ? uri : ""));
  }

  static void XMLCALL OnDoctype(void* user, const XML_Char*, const XML_Char*, const XML_Char*,
                                int) {
    XmlTreeBuilder& b = Self(user);
    b.doctype_ = true;
    b.doctypeLine_ = static_cast<long>(XML_GetCurrentLineNumber(b.parser_.get()));
    b.doctypeOffset_ = b.InputOffset();
    XML_StopParser(b.parser_.get(), XML_FALSE);
  }

  static void XMLCALL OnXmlDeclaration(void* user, const XML_Char*, const XML_Char* encoding,
                                       int) {
    if (encoding && (SameText(encoding, "ISO-8859-1") || SameText(encoding, "latin1") ||
                     SameText(encoding, "US-ASCII")))
      Self(user).latin1_ = true;
  }

  ExpatParser parser_;
  std::unique_ptr<XmlDocument> doc_;
  std::uint64_t totalSize_;
  XmlElement* current_ = nullptr;
  std::string text_;
  std::vector<std::pair<std::string_view, std::string_view>> pendingDeclarations_;
  std::uint64_t lastEventStart_ = 0;
  std::uint64_t charEvents_ = 0;
  bool latin1_ = false;
  bool doctype_ = false;
  long doctypeLine_ = 0;
  std::uint64_t doctypeOffset_ = 0;
  // Text runs: the end of the latest character data expat reported, and what expat did
  // not see.
  const XML_Char* lastCharsEnd_ = nullptr;
  bool inCData_ = false;
  std::uint64_t skippedBytes_ = 0;
  std::uint64_t skippedLines_ = 0;
  // Text over the input: while it is built, and the node it goes to once parsing is over.
  std::exception_ptr failure_;
  InputReleaser* input_ = nullptr;
  bool overInput_ = false;
  bool overInputUsed_ = false;
  std::size_t placed_ = 0;
  XmlTextNode* textOverInput_ = nullptr;
  std::size_t textOverInputSize_ = 0;
  // The observer, and the element whose text goes to its diversion.
  XmlParseObserver* observer_ = nullptr;
  XmlElement* divertElement_ = nullptr;
  std::shared_ptr<XmlTextDiversion> diversion_;
  bool divertedNonSpace_ = false;
  std::unique_ptr<char[]> divertCopy_;  // kDivertCopyMax bytes, once a text is diverted
  // The latest child of the diverted element: what was there before it.
  XmlArena::Mark childMark_;
  XmlNode* childPreviousSibling_ = nullptr;
  std::size_t childInterned_ = 0;
};

namespace {

[[noreturn]] void ThrowParseError(const XmlTreeBuilder& b, std::string_view bytes,
                                  const InputReleaser* releaser) {
  std::uint64_t offset = b.ErrorOffset();
  std::string line;
  Family family = DetectFamily(bytes);
  if (family != Family::EightBit) {
    line = Utf16LineText(bytes, offset, family == Family::Utf16LE);
  } else {
    std::uint64_t kept = releaser ? releaser->Released() : 0;
    std::size_t e = static_cast<std::size_t>(std::min<std::uint64_t>(offset, bytes.size()));
    std::size_t start = std::string_view::npos;
    for (std::size_t i = e; i > kept; --i)
      if (bytes[i - 1] == '\n' || bytes[i - 1] == '\r') {
        start = i;
        break;
      }
    std::string_view head;
    if (start != std::string_view::npos)
      head = bytes.substr(start, kLineHeadBytes);
    else if (kept == 0)
      head = bytes.substr(0, kLineHeadBytes);
    else
      head = releaser->LineHead();
    line = LineHeadToUtf8(head, b.DeclaresLatin1());
  }
  throw EDOMParseError(b.ErrorReason(), b.ErrorLine(), std::move(line));
}

std::unique_ptr<XmlDocument> Parse(std::string_view bytes, XmlDocumentOptions options,
                                   InputReleaser* releaser) {
  XmlTreeBuilder builder(std::move(options), bytes.size());
  if (releaser) builder.LendInput(*releaser);
  const bool textRuns = DetectFamily(bytes) == Family::EightBit;
  std::size_t offset = 0;
  for (;;) {
    std::size_t n = std::min(kChunkSize, bytes.size() - offset);
    bool final = offset + n == bytes.size();
    if (!builder.Feed(bytes.data() + offset, n, final)) {
      builder.RethrowHandlerFailure();
      ThrowParseError(builder, bytes, releaser);
    }
    offset += n;
    builder.AfterFeed();
    if (final) break;
    if (textRuns) offset += builder.TakeTextRun(bytes, offset);
  }
  return builder.Take();
}

// The last two pieces of a streamed input, and the start of the line that runs into
// them: all a parse error may still need.
class StreamWindow {
public:
  // `sizeHint` (the announced size) only bounds the pieces: a small request should not
  // clear a whole chunk's worth of pages it will never fill.
  StreamWindow(XmlInput& input, std::uint64_t sizeHint) : input_(input), hintLeft_(sizeHint) {}

  // Reads the next piece (up to kChunkSize bytes); empty at the end of input.
  std::string_view Next() {
    if (!previous_.empty()) {
      // The piece that goes: the line head moves on if a line starts in it.
      const char* base = previous_.data();
      std::size_t i = previous_.size();
      while (i > 0 && base[i - 1] != '\n' && base[i - 1] != '\r') --i;
      if (i > 0) {
        lineHead_ = previous_.substr(i, kLineHeadBytes);
        if (lineHead_.size() < kLineHeadBytes)
          lineHead_ += current_.substr(0, kLineHeadBytes - lineHead_.size());
      }
    }
    previousStart_ += previous_.size();
    previous_.swap(current_);
    // Bytes held back at the end of the last piece open this one. current_ keeps its
    // size until it is read into: growing it again would clear a whole piece.
    const std::size_t held = held_;
    char heldBytes[4];
    std::memcpy(heldBytes, previous_.data() + previous_.size() - held, held);
    previous_.resize(previous_.size() - held);
    held_ = 0;
    // Once the announced size is read, a small read finds the end; input beyond it (a
    // size that was not announced, or was wrong) is read in whole chunks again.
    std::size_t want = kChunkSize;
    if (hintLeft_ > 0)
      want = static_cast<std::size_t>(std::clamp<std::uint64_t>(hintLeft_, kSmallestPiece, kChunkSize));
    else if (!beyondHint_)
      want = kEndProbe;
    current_.resize(held + want);
    std::memcpy(current_.data(), heldBytes, held);
    const std::size_t got = ReadUpTo(current_.data() + held, want);
    current_.resize(held + got);
    if (hintLeft_ == 0 && got > 0) beyondHint_ = true;
    hintLeft_ = hintLeft_ > got ? hintLeft_ - got : 0;
    if (first_) {
      lineHead_ = current_.substr(0, kLineHeadBytes);
      first_ = false;
    }
    // A line break or reference cut by the end of a piece that more input follows goes
    // whole into the next one, where a text run can take it: otherwise that whole piece
    // would go through expat.
    if (got == want) {
      held_ = CutEscapeLength(current_);
      if (held_ == current_.size()) held_ = 0;
    }
    return std::string_view(current_).substr(0, current_.size() - held_);
  }

  // Reads the rest of the input after what Next() gave.
  std::string ReadAllFromCurrent() {
    std::string all = std::move(current_);
    for (;;) {
      const std::size_t old = all.size();
      all.resize(old + kChunkSize);
      const std::size_t n = input_.Read(all.data() + old, kChunkSize);
      all.resize(old + n);
      if (n == 0) return all;
    }
  }

  // The first bytes of the line holding the global `offset`.
  std::string_view LineHeadAt(std::uint64_t offset) {
    joined_ = previous_ + current_;
    // The line may go on in input not read yet: a failure near the end of a piece names
    // as much of it as one found anywhere else.
    const std::size_t read = joined_.size();
    joined_.resize(read + kLineHeadBytes);
    joined_.resize(read + ReadUpTo(joined_.data() + read, kLineHeadBytes));
    const std::uint64_t start = previousStart_;
    std::size_t e = static_cast<std::size_t>(
        std::min<std::uint64_t>(offset > start ? offset - start : 0, joined_.size()));
    for (std::size_t i = e; i > 0; --i)
      if (joined_[i - 1] == '\n' || joined_[i - 1] == '\r')
        return std::string_view(joined_).substr(i, kLineHeadBytes);
    return lineHead_;
  }

private:
  // Reads until `want` bytes are at `to` or the input ends; how many came.
  std::size_t ReadUpTo(char* to, std::size_t want) {
    std::size_t got = 0;
    while (got < want) {
      const std::size_t n = input_.Read(to + got, want - got);
      if (n == 0) break;
      got += n;
    }
    return got;
  }

  XmlInput& input_;
  std::string previous_, current_, lineHead_, joined_;
  std::uint64_t previousStart_ = 0;  // global offset of previous_ (current_ follows it)
  std::uint64_t hintLeft_;           // announced bytes not read yet
  std::size_t held_ = 0;             // bytes at the end of current_ not given out yet
  bool beyondHint_ = false;          // more came than was announced
  bool first_ = true;
  static constexpr std::size_t kSmallestPiece = 4096;
  static constexpr std::size_t kEndProbe = 256;
};

}  // namespace

std::unique_ptr<XmlDocument> ParseXmlStream(XmlInput& input, std::uint64_t sizeHint,
                                            XmlParseObserver* observer,
                                            XmlDocumentOptions options) {
  StreamWindow window(input, sizeHint);
  std::string_view piece = window.Next();
  if (DetectFamily(piece) != Family::EightBit) {
    // Rare and small: the line texts of UTF-16 errors are found in the whole input.
    const std::string all = window.ReadAllFromCurrent();
    return Parse(all, std::move(options), nullptr);
  }
  XmlTreeBuilder builder(std::move(options), sizeHint);
  if (observer) builder.Observe(*observer);
  auto fail = [&]() {
    builder.RethrowHandlerFailure();
    throw EDOMParseError(builder.ErrorReason(), builder.ErrorLine(),
                         LineHeadToUtf8(window.LineHeadAt(builder.ErrorOffset()),
                                        builder.DeclaresLatin1()));
  };
  for (bool first = true;; first = false) {
    if (piece.empty()) {
      if (!builder.Feed(nullptr, 0, true)) fail();
      break;
    }
    const std::size_t taken = first ? 0 : builder.TakeTextRun(piece, 0);
    if (taken < piece.size() &&
        !builder.Feed(piece.data() + taken, piece.size() - taken, false))
      fail();
    piece = window.Next();
  }
  return builder.Take();
}

std::unique_ptr<XmlDocument> ParseXml(std::string_view bytes, XmlDocumentOptions options) {
  return Parse(bytes, std::move(options), nullptr);
}

std::unique_ptr<XmlDocument> ParseXmlReleasing(std::string&& bytes, XmlDocumentOptions options) {
  std::string owned = std::move(bytes);
  bytes.clear();
  if (DetectFamily(owned) != Family::EightBit) return Parse(owned, std::move(options), nullptr);
  InputReleaser releaser(owned);
  return Parse(owned, std::move(options), &releaser);
}

}  // namespace norvo
