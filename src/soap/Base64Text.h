// Base64 (RFC 2045 alphabet, "=" padding) as the service writes it: a line break after
// every 76 characters, the last full line included. Encoding can run over any part of the
// input, so large texts are generated piece by piece at their exact global positions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileBytes.h"
#include "xml/XmlTextProducer.h"

namespace norvo {

constexpr std::size_t kBase64LineChars = 76;
constexpr std::size_t kBase64LineBytes = 57;  // input bytes of one full line
constexpr std::string_view kBase64CrLf = "\r\n";
// CR LF as it stands in XML element content: the CR as a character reference.
constexpr std::string_view kBase64XmlCrLf = "&#13;\n";

// Length of the text for `byteCount` bytes when every line break takes
// `lineBreakLength` bytes.
std::uint64_t Base64TextLength(std::uint64_t byteCount,
                               std::size_t lineBreakLength = kBase64CrLf.size()) noexcept;

// Writes the text of bytes [from, to) of `data` to `out`, which must have room for it
// (Base64TextLength of the whole data bounds it). `from` must be a multiple of 3, and so
// must `to` unless it is data.size(). Returns the number of characters written.
std::size_t EncodeBase64Range(std::span<const std::uint8_t> data, std::size_t from,
                              std::size_t to, std::string_view lineBreak, char* out) noexcept;

// The whole text of `data` with the given line break.
std::string EncodeBase64(std::span<const std::uint8_t> data,
                         std::string_view lineBreak = kBase64CrLf);

// Hands the text of `data` to the sink in pieces of at most kXmlPieceSize bytes, each
// made of whole lines.
void ProduceBase64Text(std::span<const std::uint8_t> data, std::string_view lineBreak,
                       const XmlSink& sink);

// Room DecodeBase64Into needs for a text of `textSize` characters.
std::size_t Base64DecodedCapacity(std::size_t textSize) noexcept;
// Decodes into `out` (Base64DecodedCapacity bytes); returns the number of bytes.
std::size_t DecodeBase64Into(std::string_view text, std::uint8_t* out) noexcept;

// Decodes a text given in consecutive pieces: a group of four characters may be cut
// between two pieces.
class Base64Decoder {
public:
  // Decodes `text` into `out`, which needs Base64DecodedCapacity(text.size() + 3) bytes
  // of room; returns the number of bytes written.
  std::size_t Decode(std::string_view text, std::uint8_t* out) noexcept;

private:
  unsigned char group_[4] = {};
  int have_ = 0;
};

// Decodes group by group: characters outside the alphabet and "=" are skipped anywhere;
// "xx==" gives one byte, "xxx=" two, any other group three; an incomplete last group is
// ignored.
std::vector<std::uint8_t> DecodeBase64(std::string_view text);
// The same for a text it takes over: the memory of the part already decoded is given back
// while decoding goes on, so a large text and its bytes are not held whole at once.
std::vector<std::uint8_t> DecodeBase64Releasing(std::string&& text);

// The Base64 text of a byte array as element content of an XML document, generated while
// the document is written (a Download response): never held whole, its exact length known
// before the first byte goes out. Line breaks are CR LF, the CR written as "&#13;", exactly
// as the writer escapes a stored text. Every line stands for 57 bytes, so the text at any
// position is encoded from the lines that cover it.
class Base64TextProducer final : public XmlPullTextProducer {
public:
  // Takes the bytes over.
  explicit Base64TextProducer(std::vector<std::uint8_t> bytes);
  // Refers to bytes that the caller keeps alive as long as the producer is used.
  explicit Base64TextProducer(std::span<const std::uint8_t> bytes);
  Base64TextProducer(const Base64TextProducer&) = delete;
  Base64TextProducer& operator=(const Base64TextProducer&) = delete;

  std::uint64_t Size() const override { return size_; }
  void Produce(const XmlSink& sink) const override;
  std::size_t ReadAt(std::uint64_t offset, char* out, std::size_t count) const override;

private:
  std::vector<std::uint8_t> owned_;
  std::span<const std::uint8_t> bytes_;
  std::uint64_t size_;
};

// The same text for bytes that stay in their open file (a Download's result): the file is
// read a window at a time as the text is pulled, so neither is ever held whole. A read
// that fails, or finds the file shorter than its size, raises EReadError with the file's
// failure text: the answer can no longer be completed.
class Base64FileTextProducer final : public XmlPullTextProducer {
public:
  explicit Base64FileTextProducer(std::shared_ptr<FileBytes> bytes);
  Base64FileTextProducer(const Base64FileTextProducer&) = delete;
  Base64FileTextProducer& operator=(const Base64FileTextProducer&) = delete;

  std::uint64_t Size() const override { return size_; }
  void Produce(const XmlSink& sink) const override;
  // Moves the file's window (the text itself does not change).
  std::size_t ReadAt(std::uint64_t offset, char* out, std::size_t count) const override;

private:
  std::shared_ptr<FileBytes> bytes_;
  std::uint64_t size_;
};

}  // namespace norvo
