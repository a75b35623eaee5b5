// Reads a SOAP 1.1 answer as it arrives, with expat in namespace mode, and takes it
// leniently: any prefixes, the value inline or behind an href to a multi-reference
// element (inside the response element or directly under the Body), with or without
// xsi:type. A fault is recognised wherever the Body starts with one.
//
// When a value sink is given (Download), the text of the response's value is Base64-decoded
// into the sink as it arrives and never held; every other part of the Body is kept as a
// small tree (AnswerNode) for the caller to read (a listing) once the answer is complete.
#pragma once

#include <expat.h>

#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "soap/Base64Text.h"

namespace norvo::client {

// Receives decoded bytes in order.
class ByteSink {
public:
  virtual ~ByteSink() = default;
  virtual void Write(const std::uint8_t* data, std::size_t count) = 0;
};

// An element of the answer's Body with what the client reads from it.
struct AnswerNode {
  std::string ns;     // namespace URI, empty for none
  std::string local;  // local name
  std::string id;     // the id attribute, in any namespace or none
  std::string href;   // the href attribute, in any namespace or none
  std::string text;   // character data directly inside (not of the streamed value)
  std::vector<std::unique_ptr<AnswerNode>> children;

  // The first child element whose local name equals `name` ignoring ASCII case.
  const AnswerNode* Child(std::string_view name) const;
  // The first child element.
  const AnswerNode* FirstChild() const { return children.empty() ? nullptr : children[0].get(); }
};

class AnswerReader {
public:
  explicit AnswerReader(ByteSink* valueSink = nullptr);
  AnswerReader(const AnswerReader&) = delete;
  AnswerReader& operator=(const AnswerReader&) = delete;
  ~AnswerReader();

  // Parses the next piece. Throws TransportError when the bytes are not XML or not a SOAP
  // 1.1 envelope, or the tree grows beyond its bound.
  void Feed(std::string_view bytes);
  // Ends the answer. Throws FaultError for a fault, TransportError when the document is
  // incomplete, has no response element, or (with a value sink) no value.
  void Finish();

  // After Finish: the response element, and the element an href refers to (nullptr when
  // none carries that id). A node without href resolves to itself.
  const AnswerNode& Response() const { return *response_; }
  const AnswerNode* Resolve(const AnswerNode& node) const;

  // Progress of the streamed value: decoded bytes, and answer bytes from its start on.
  std::uint64_t ValueBytes() const noexcept { return valueBytes_; }
  std::uint64_t ValueStartOffset() const noexcept { return valueStart_; }
  bool ValueStarted() const noexcept { return valueStarted_; }
  std::uint64_t BytesFed() const noexcept { return fed_; }

private:
  static void XMLCALL OnStart(void* self, const XML_Char* name, const XML_Char** attributes);
  static void XMLCALL OnEnd(void* self, const XML_Char* name);
  static void XMLCALL OnText(void* self, const XML_Char* text, int length);
  static void XMLCALL OnDoctype(void* self, const XML_Char*, const XML_Char*, const XML_Char*, int);
  void Start(std::string_view name, const XML_Char** attributes);
  void End();
  void Text(std::string_view text);
  void Fail(std::string message);
  void Fail(std::exception_ptr error);
  [[noreturn]] void ThrowParseError(const char* what) const;
  void StartValue();
  void Parse(std::string_view bytes);
  void DecodeRawText(std::string_view text);
  static char ReferencedCharacter(const std::string& name);
  void FlushValue();
  void IndexIds(const AnswerNode& node);

  XML_Parser parser_;
  ByteSink* sink_;
  std::exception_ptr error_;  // set by a handler; the parser is stopped then

  // Open elements, outermost first: depth 0 Envelope, 1 Body/Header, 2 Body entries...
  int depth_ = 0;
  bool inBody_ = false;     // inside the first Body
  bool bodySeen_ = false;
  int skipDepth_ = 0;       // > 0 while inside an element that is not kept (Header, extra Body)
  std::vector<AnswerNode*> open_;  // kept elements inside the Body, innermost last
  AnswerNode body_;
  AnswerNode* response_ = nullptr;
  bool fault_ = false;
  std::uint64_t kept_ = 0;  // bytes of names and text held in the tree

  // The streamed value.
  std::string pendingId_;        // the value is in the element with this id, still to come
  bool valueSeen_ = false;       // the value element was met (inline or its target)
  bool valueStarted_ = false;
  AnswerNode* valueNode_ = nullptr;  // open while its text streams
  std::uint64_t valueStart_ = 0;
  std::uint64_t valueBytes_ = 0;
  Base64Decoder decoder_;
  std::vector<std::uint8_t> decoded_;  // bytes not yet given to the sink
  std::size_t decodedUsed_ = 0;

  std::uint64_t fed_ = 0;       // bytes of the answer
  std::uint64_t expatFed_ = 0;  // bytes given to expat
  std::uint64_t valueContent_ = 0;  // expat's offset right after the value's start tag
  bool rawText_ = false;        // the value's text is read here, without expat
  bool inReference_ = false;    // between "&" and ";" of a reference in that text
  std::string reference_;
  std::string raw_;
  std::map<std::string, const AnswerNode*, std::less<>> ids_;
};

}  // namespace norvo::client
