// Streaming, lenient reader of SOAP answers (see AnswerReader.h).
#include "client/AnswerReader.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <exception>

#include "client/ClientErrors.h"
#include "client/ContractNames.h"

namespace norvo::client {
namespace {

// Separates namespace URI and local name in expat's names; cannot occur in either.
constexpr XML_Char kSeparator = '\x01';
// Names and text kept for the caller (everything but the streamed value): a listing of a
// great many files fits, an endless answer does not.
constexpr std::uint64_t kKeptLimit = std::uint64_t(256) << 20;
// Base64 text decoded at once, and the decoded bytes collected for one write to the sink.
constexpr std::size_t kDecodeStep = 64 * 1024;
constexpr std::size_t kSinkPiece = 256 * 1024;

struct QName {
  std::string_view ns, local;
};

QName SplitName(std::string_view name) {
  const std::size_t at = name.find(kSeparator);
  if (at == std::string_view::npos) return {{}, name};
  return {name.substr(0, at), name.substr(at + 1)};
}

bool SameAscii(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

}  // namespace

const AnswerNode* AnswerNode::Child(std::string_view name) const {
  for (const auto& c : children)
    if (SameAscii(c->local, name)) return c.get();
  return nullptr;
}

AnswerReader::AnswerReader(ByteSink* valueSink)
    : parser_(XML_ParserCreateNS(nullptr, kSeparator)), sink_(valueSink) {
  if (!parser_) throw std::bad_alloc();
  XML_SetUserData(parser_, this);
  XML_SetElementHandler(parser_, &AnswerReader::OnStart, &AnswerReader::OnEnd);
  XML_SetCharacterDataHandler(parser_, &AnswerReader::OnText);
  XML_SetStartDoctypeDeclHandler(parser_, &AnswerReader::OnDoctype);
}

AnswerReader::~AnswerReader() { XML_ParserFree(parser_); }

void AnswerReader::Fail(std::string message) {
  if (!error_) error_ = std::make_exception_ptr(TransportError(message));
  XML_StopParser(parser_, XML_FALSE);
}

void AnswerReader::Fail(std::exception_ptr error) {
  if (!error_) error_ = std::move(error);
  XML_StopParser(parser_, XML_FALSE);
}

// The handlers run inside expat: nothing may be thrown through it, so a failure stops the
// parser and is raised again by Feed.
void XMLCALL AnswerReader::OnStart(void* self, const XML_Char* name, const XML_Char** attributes) {
  auto* r = static_cast<AnswerReader*>(self);
  try {
    r->Start(name, attributes);
  } catch (...) {
    r->Fail(std::current_exception());
  }
}

void XMLCALL AnswerReader::OnEnd(void* self, const XML_Char*) {
  static_cast<AnswerReader*>(self)->End();
}

void XMLCALL AnswerReader::OnText(void* self, const XML_Char* text, int length) {
  auto* r = static_cast<AnswerReader*>(self);
  try {
    r->Text(std::string_view(text, static_cast<std::size_t>(length)));
  } catch (...) {
    r->Fail(std::current_exception());
  }
}

void XMLCALL AnswerReader::OnDoctype(void* self, const XML_Char*, const XML_Char*,
                                     const XML_Char*, int) {
  static_cast<AnswerReader*>(self)->Fail("the answer carries a document type declaration");
}

void AnswerReader::Start(std::string_view name, const XML_Char** attributes) {
  const int level = depth_++;
  if (skipDepth_ > 0) return;
  const QName q = SplitName(name);
  if (level == 0) {
    if (q.local != "Envelope" || q.ns != kEnvelopeNamespace)
      Fail("the answer is not a SOAP 1.1 envelope (its root element is \"" + std::string(q.local) +
           "\")");
    return;
  }
  if (level == 1) {
    if (q.local == "Body" && !bodySeen_) {
      bodySeen_ = inBody_ = true;
      open_.assign(1, &body_);
    } else {
      skipDepth_ = depth_;  // a Header, or anything else beside the Body
    }
    return;
  }
  if (valueNode_) {
    Fail("the value in the answer is not Base64 text (it holds an element \"" +
         std::string(q.local) + "\")");
    return;
  }

  auto node = std::make_unique<AnswerNode>();
  node->ns = q.ns;
  node->local = q.local;
  for (const XML_Char** a = attributes; *a; a += 2) {
    const std::string_view local = SplitName(a[0]).local;
    if (local == "id") node->id = a[1];
    else if (local == "href") node->href = a[1];
  }
  kept_ += name.size() + node->id.size() + node->href.size() + sizeof(AnswerNode);
  if (kept_ > kKeptLimit) Fail("the answer is too large");

  AnswerNode* parent = open_.back();
  AnswerNode* const added = node.get();
  parent->children.push_back(std::move(node));
  open_.push_back(added);

  if (level == 2 && parent->children.size() == 1) {
    if (q.local == "Fault") fault_ = true;
    else response_ = added;
    return;
  }
  if (!sink_ || fault_ || valueSeen_) return;
  if (parent == response_ && parent->children.size() == 1 && pendingId_.empty()) {
    // The response element's first child carries the value, or refers to it.
    if (added->href.empty()) StartValue();
    else if (added->href[0] == '#' && added->href.size() > 1) pendingId_ = added->href.substr(1);
    else Fail("the value in the answer refers to \"" + added->href + "\", which is not in it");
  } else if (!pendingId_.empty() && added->id == pendingId_) {
    StartValue();
  }
}

void AnswerReader::StartValue() {
  decoded_.resize(kSinkPiece + Base64DecodedCapacity(kDecodeStep + 3));
  valueSeen_ = valueStarted_ = true;
  valueNode_ = open_.back();
  valueStart_ = static_cast<std::uint64_t>(XML_GetCurrentByteIndex(parser_));
  valueContent_ = valueStart_ + static_cast<std::uint64_t>(XML_GetCurrentByteCount(parser_));
}

void AnswerReader::End() {
  const int level = --depth_;
  if (skipDepth_ > 0) {
    if (level + 1 == skipDepth_) skipDepth_ = 0;
    return;
  }
  if (!inBody_) return;
  if (level == 1) {
    inBody_ = false;
    open_.clear();
    return;
  }
  if (open_.back() == valueNode_) {
    valueNode_ = nullptr;
    try {
      FlushValue();
    } catch (...) {
      Fail(std::current_exception());
    }
  }
  open_.pop_back();
}

void AnswerReader::Text(std::string_view text) {
  if (!inBody_ || skipDepth_ > 0 || open_.size() < 2) return;
  if (valueNode_) {
    // expat hands the text over line by line (a character reference splits it further):
    // the bytes are collected and given to the sink in large pieces.
    while (!text.empty()) {
      const std::string_view part = text.substr(0, kDecodeStep);
      text.remove_prefix(part.size());
      if (decoded_.size() - decodedUsed_ < Base64DecodedCapacity(part.size() + 3)) FlushValue();
      const std::size_t n = decoder_.Decode(part, decoded_.data() + decodedUsed_);
      decodedUsed_ += n;
      valueBytes_ += n;
    }
    return;
  }
  kept_ += text.size();
  if (kept_ > kKeptLimit) Fail("the answer is too large");
  open_.back()->text.append(text);
}

void AnswerReader::ThrowParseError(const char* what) const {
  if (error_) std::rethrow_exception(error_);
  throw TransportError(std::string(what) + XML_ErrorString(XML_GetErrorCode(parser_)) +
                       " at line " + std::to_string(XML_GetCurrentLineNumber(parser_)));
}

void AnswerReader::FlushValue() {
  if (decodedUsed_ == 0) return;
  const std::size_t n = decodedUsed_;
  decodedUsed_ = 0;
  sink_->Write(decoded_.data(), n);
}

void AnswerReader::Parse(std::string_view bytes) {
  do {
    const std::size_t n = std::min<std::size_t>(bytes.size(), INT_MAX / 2);
    if (XML_Parse(parser_, bytes.data(), static_cast<int>(n), XML_FALSE) != XML_STATUS_OK)
      ThrowParseError("the answer is not well-formed XML: ");
    expatFed_ += n;
    bytes.remove_prefix(n);
  } while (!bytes.empty());
}

// Until the value starts, expat gets the answer up to each ">" at a time, so that it stops
// right after the value's start tag; the value's text then bypasses expat, which only
// sees the markup again from the next "<" on. Text that reaches expat anyway (in a CDATA
// section, or when it held the start tag back) is decoded by the text handler instead.
void AnswerReader::Feed(std::string_view bytes) {
  if (error_) std::rethrow_exception(error_);
  fed_ += bytes.size();
  while (!bytes.empty()) {
    if (rawText_) {
      const std::size_t lt = bytes.find('<');
      const std::size_t n = lt == std::string_view::npos ? bytes.size() : lt;
      DecodeRawText(bytes.substr(0, n));
      bytes.remove_prefix(n);
      if (lt != std::string_view::npos) {
        if (inReference_) throw TransportError("the value in the answer holds an unfinished reference");
        rawText_ = false;
      }
      continue;
    }
    if (!sink_ || valueSeen_) {
      Parse(bytes);
      break;
    }
    const std::size_t gt = bytes.find('>');
    const std::size_t n = gt == std::string_view::npos ? bytes.size() : gt + 1;
    Parse(bytes.substr(0, n));
    bytes.remove_prefix(n);
    if (valueNode_ && valueContent_ == expatFed_) rawText_ = true;
  }
  if (error_) std::rethrow_exception(error_);
}

void AnswerReader::DecodeRawText(std::string_view text) {
  // Character references ("&#13;" for the CR of a CR LF) are resolved and the text around
  // them joined, so the decoder gets large pieces.
  raw_.clear();
  while (!text.empty()) {
    if (inReference_) {
      const std::size_t end = text.find(';');
      reference_.append(text.substr(0, end == std::string_view::npos ? text.size() : end));
      if (reference_.size() > 16) throw TransportError("the value in the answer holds a malformed reference");
      if (end == std::string_view::npos) break;
      text.remove_prefix(end + 1);
      inReference_ = false;
      const char c = ReferencedCharacter(reference_);
      if (c) raw_ += c;
      continue;
    }
    const std::size_t amp = text.find('&');
    raw_.append(text.substr(0, amp == std::string_view::npos ? text.size() : amp));
    if (amp == std::string_view::npos) break;
    text.remove_prefix(amp + 1);
    inReference_ = true;
    reference_.clear();
  }
  Text(raw_);
}

// The ASCII character a reference stands for; 0 for any other (none of which can be part
// of Base64 text). Throws for a name XML does not define.
char AnswerReader::ReferencedCharacter(const std::string& name) {
  unsigned long code = 0;
  if (name.size() > 1 && name[0] == '#') {
    const bool hex = name[1] == 'x';
    const char* digits = name.c_str() + (hex ? 2 : 1);
    char* end = nullptr;
    code = std::strtoul(digits, &end, hex ? 16 : 10);
    if (end == digits || *end != '\0') throw TransportError("the value in the answer holds a malformed reference");
  } else if (name == "lt" || name == "gt" || name == "amp" || name == "quot" || name == "apos") {
    return 0;
  } else {
    throw TransportError("the value in the answer refers to an undefined entity \"" + name + "\"");
  }
  return code < 128 ? static_cast<char>(code) : 0;
}

void AnswerReader::IndexIds(const AnswerNode& node) {
  for (const auto& c : node.children) {
    if (!c->id.empty()) ids_.emplace(c->id, c.get());  // the first of an id wins
    IndexIds(*c);
  }
}

const AnswerNode* AnswerReader::Resolve(const AnswerNode& node) const {
  if (node.href.empty()) return &node;
  if (node.href[0] != '#') return nullptr;
  auto it = ids_.find(std::string_view(node.href).substr(1));
  return it == ids_.end() ? nullptr : it->second;
}

void AnswerReader::Finish() {
  if (error_) std::rethrow_exception(error_);
  if (XML_Parse(parser_, nullptr, 0, XML_TRUE) != XML_STATUS_OK)
    ThrowParseError("the answer is incomplete or not well-formed XML: ");
  IndexIds(body_);
  if (fault_) {
    const AnswerNode& fault = *body_.children.front();
    auto textOf = [&](std::string_view name) -> std::string {
      const AnswerNode* n = fault.Child(name);
      if (n) n = Resolve(*n);
      return n ? n->text : std::string();
    };
    std::string message = textOf("faultstring");
    if (message.find_first_not_of(" \t\r\n") == std::string::npos)
      message = "the service answered with the fault " + textOf("faultcode");
    throw FaultError(message);
  }
  if (!bodySeen_) throw TransportError("the answer has no SOAP Body");
  if (!response_) throw TransportError("the answer's Body holds no response element");
  if (sink_ && !valueSeen_) {
    if (!pendingId_.empty())
      throw TransportError("the value in the answer refers to \"#" + pendingId_ +
                           "\", which is not in it");
    throw TransportError("the answer holds no value");
  }
}

}  // namespace norvo::client
