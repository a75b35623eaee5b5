// Reuse of one expat parser by the documents a thread parses one after another (a FastCGI
// server's requests): building and freeing a parser with its hash tables costs about as
// much as parsing a small request. The parser kept is reset between documents, which
// leaves nothing of the last one (handlers, user data, namespace bindings, names seen,
// encoding) for the next; one that grew large is freed instead of kept.
#pragma once

#include <cstddef>

struct XML_ParserStruct;

namespace norvo {

// While one lives, the parses of its thread that do not overlap share a kept parser.
// Lives longer than every parse it serves (a server loop holds it).
class XmlParserReuse {
public:
  XmlParserReuse() noexcept;
  ~XmlParserReuse();
  XmlParserReuse(const XmlParserReuse&) = delete;
  XmlParserReuse& operator=(const XmlParserReuse&) = delete;

  // The memory a kept parser may hold between documents; a larger one is freed.
  static constexpr std::size_t kKeptBytesMax = 64 * 1024;

private:
  friend class ExpatParser;
  XmlParserReuse* outer_;
  XML_ParserStruct* kept_ = nullptr;
  bool lent_ = false;
};

// The expat parser of one document, in namespace mode with the name separator given: the
// thread's kept one, reset to its state as created, or else a new one. Throws EOutOfMemory.
class ExpatParser {
public:
  explicit ExpatParser(char nameSeparator);
  ~ExpatParser();
  ExpatParser(const ExpatParser&) = delete;
  ExpatParser& operator=(const ExpatParser&) = delete;

  XML_ParserStruct* get() const noexcept { return parser_; }

private:
  XML_ParserStruct* parser_ = nullptr;
  XmlParserReuse* keeper_ = nullptr;  // set when parser_ is its kept parser
};

}  // namespace norvo
