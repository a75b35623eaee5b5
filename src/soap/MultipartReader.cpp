// The multipart body as a stream of lines: delimiters are only tried at line starts, and a
// line break is held back until the next line shows whether a delimiter claims it.
#include "soap/MultipartReader.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "soap/MimeMessage.h"

namespace norvo {

namespace {

// Bytes read from the body at a time; a buffer never holds less than one delimiter.
constexpr std::size_t kReadSize = 64 * 1024;

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// A line is blank when trimming leaves nothing of it.
bool BlankByte(char c) { return c == ' ' || c == '\t' || c == '\r'; }

class TBodyReader {
public:
  TBodyReader(TInputSource& source, std::string_view boundary)
      : source_(source), delimiter_("--" + std::string(boundary)) {
    buffer_.resize(std::max(kReadSize, delimiter_.size() + 2));
  }

  // At a line start: whether a delimiter starts here.
  bool AtDelimiter() {
    const std::size_t n = delimiter_.size();
    Fill(n + 1);
    if (Available() < n || std::memcmp(Data(), delimiter_.data(), n) != 0) return false;
    if (Available() == n) return true;  // the body ends with it
    const char c = Data()[n];
    return c == '-' || c == '\r' || c == '\n' || c == ' ' || c == '\t';
  }

  // Passes the delimiter found by AtDelimiter; true when it is the closing one.
  bool PassDelimiter() {
    Consume(delimiter_.size());
    Fill(2);
    return Available() >= 2 && Data()[0] == '-' && Data()[1] == '-';
  }

  // Discards up to and including the next line feed; false when the body ends first.
  bool SkipLine() {
    for (;;) {
      if (!Fill(1)) return false;
      const void* lf = std::memchr(Data(), '\n', Available());
      if (lf) {
        Consume(static_cast<std::size_t>(static_cast<const char*>(lf) - Data()) + 1);
        return true;
      }
      Consume(Available());
    }
  }

  // Reads a line without keeping it: whether it is blank, and `ended` whether a line feed
  // ended it (else the body did).
  bool SkipLineBlank(bool& ended) {
    bool blank = true;
    for (;;) {
      ended = Fill(1);
      if (!ended) return blank;
      const std::size_t available = Available();
      const void* lf = std::memchr(Data(), '\n', available);
      const std::size_t length =
          lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - Data()) : available;
      if (blank) blank = std::all_of(Data(), Data() + length, BlankByte);
      Consume(lf ? length + 1 : length);
      if (lf) return blank;
    }
  }

  // The next line without its line feed; `ended` as above.
  std::string ReadLine(bool& ended) {
    std::string line;
    for (;;) {
      ended = Fill(1);
      if (!ended) return line;
      const void* lf = std::memchr(Data(), '\n', Available());
      const std::size_t length =
          lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - Data()) : Available();
      line.append(Data(), length);
      Consume(lf ? length + 1 : length);
      if (lf) return line;
    }
  }

  // Hands on a part's content from a line start up to the line break before the next
  // delimiter (true) or up to the end of the body (false).
  template <typename Sink>
  bool CopyContent(Sink&& sink) {
    std::string_view pending;  // the previous line's break, owed unless a delimiter follows
    for (;;) {
      if (AtDelimiter()) return true;
      if (!pending.empty()) sink(pending);
      pending = {};
      for (;;) {
        if (!Fill(1)) return false;
        const std::size_t available = Available();
        const void* lf = std::memchr(Data(), '\n', available);
        if (lf) {
          const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(lf) - Data());
          const bool cr = at > 0 && Data()[at - 1] == '\r';
          if (at - cr > 0) sink(std::string_view(Data(), at - cr));
          pending = cr ? std::string_view("\r\n") : std::string_view("\n");
          Consume(at + 1);
          break;
        }
        // A carriage return at the end may begin a line break: it waits for the next byte.
        const std::size_t n = Data()[available - 1] == '\r' ? available - 1 : available;
        if (n > 0) sink(std::string_view(Data(), n));
        Consume(n);
        if (Available() > 0 && !Fill(2)) {
          sink(std::string_view(Data(), Available()));
          Consume(Available());
          return false;
        }
      }
    }
  }

  // Reads what is left, so that the whole body has been taken whatever the message said.
  void Drain() {
    while (!eof_) {
      begin_ = end_ = 0;
      Fill(1);
    }
  }

private:
  const char* Data() const noexcept { return buffer_.data() + begin_; }
  std::size_t Available() const noexcept { return end_ - begin_; }
  void Consume(std::size_t n) noexcept { begin_ += n; }

  // Reads until at least `want` bytes are buffered or the body ends; whether they are.
  bool Fill(std::size_t want) {
    while (Available() < want && !eof_) {
      if (begin_ > 0 && buffer_.size() - end_ < std::max(want, kReadSize / 2)) {
        std::memmove(buffer_.data(), Data(), Available());
        end_ -= begin_;
        begin_ = 0;
      }
      if (buffer_.size() - begin_ < want) buffer_.resize(begin_ + want);
      const std::size_t n = source_.Read(buffer_.data() + end_, buffer_.size() - end_);
      if (n == 0) eof_ = true;
      end_ += n;
    }
    return Available() >= want;
  }

  TInputSource& source_;
  const std::string delimiter_;
  std::vector<char> buffer_;
  std::size_t begin_ = 0, end_ = 0;
  bool eof_ = false;
};

}  // namespace

void ReadMultipartRequest(TInputSource& body, std::string_view boundary,
                          TMultipartReceiver& receiver) {
  TBodyReader reader(body, boundary);
  // The preamble: everything before the first delimiter.
  while (!reader.AtDelimiter())
    if (!reader.SkipLine())
      throw ESOAPMimeError("Invalid multipart/related request: boundary '" +
                           std::string(boundary) + "' not found");

  bool root = true;
  for (;;) {
    if (reader.PassDelimiter()) break;  // closing delimiter
    if (!reader.SkipLine()) break;      // the rest of the delimiter line

    // The root part's header lines are not used: only whether it has any.
    TMimeHeaders headers;
    bool anyHeader = false;
    for (;;) {
      bool ended = false;
      if (root) {
        if (reader.SkipLineBlank(ended)) break;
      } else {
        const std::string text = reader.ReadLine(ended);
        const std::string_view line = Trim(text);
        if (line.empty()) break;
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos)
          headers.Add(line, {});
        else
          headers.Add(Trim(line.substr(0, colon)), Trim(line.substr(colon + 1)));
      }
      anyHeader = true;
      if (!ended) break;
    }
    if (!anyHeader) break;  // a part without header lines ends the message

    bool more;
    if (root) {
      more = reader.CopyContent([&](std::string_view bytes) { receiver.RootContent(bytes); });
      root = false;
    } else {
      receiver.BeginAttachment(std::move(headers));
      more = reader.CopyContent([&](std::string_view bytes) { receiver.AttachmentContent(bytes); });
    }
    if (!more) break;
  }
  reader.Drain();
}

}  // namespace norvo
