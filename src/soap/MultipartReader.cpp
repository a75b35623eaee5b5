// The multipart body as a stream of lines: delimiters are only tried at line starts, and a
// line break is held back until the next line shows whether a delimiter claims it.
#include "soap/MultipartReader.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <utility>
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

  // At the start of a part's content (a line start).
  void BeginContent() noexcept {
    lineStart_ = true;
    pending_ = {};
    contentEnded_ = false;
  }

  // The next piece of the current part's content, valid until the reader is used again;
  // empty at the end of the content, which is the line break before the next delimiter
  // or the end of the body.
  std::string_view NextPiece() {
    if (contentEnded_) return {};
    if (lineStart_) {
      if (AtDelimiter()) return EndContent(true);
      lineStart_ = false;
      // The previous line's break was owed until it was clear that no delimiter claims it.
      if (!pending_.empty()) return std::exchange(pending_, std::string_view());
    }
    for (;;) {
      if (!Fill(1)) return EndContent(false);
      const char* start = Data();
      const std::size_t available = Available();
      const char* end = start + available;
      // Lines whose next line is surely no delimiter go out with their breaks, many at a
      // time; the first break that a delimiter may claim ends the piece and is owed.
      for (const char* line = start;;) {
        const char* lf = static_cast<const char*>(std::memchr(line, '\n', end - line));
        if (!lf) break;
        if (!SurelyNoDelimiter(lf + 1, end)) {
          const std::size_t at = static_cast<std::size_t>(lf - start);
          const bool cr = at > 0 && start[at - 1] == '\r';
          pending_ = cr ? std::string_view("\r\n") : std::string_view("\n");
          Consume(at + 1);
          lineStart_ = true;
          if (at - cr > 0) return std::string_view(start, at - cr);
          return NextPiece();  // an empty line: only its break, which is owed
        }
        line = lf + 1;
      }
      // A carriage return at the end may begin a line break: it waits for the next byte.
      const std::size_t n = end[-1] == '\r' ? available - 1 : available;
      if (n > 0) {
        Consume(n);
        return std::string_view(start, n);
      }
      if (!Fill(2)) {  // the body ends with that carriage return: it is content
        const char* last = Data();
        Consume(1);
        return std::string_view(last, 1);
      }
    }
  }

  // Hands on the rest of the current part's content; whether a delimiter follows it.
  template <typename Sink>
  bool CopyContent(Sink&& sink) {
    for (std::string_view piece = NextPiece(); !piece.empty(); piece = NextPiece()) sink(piece);
    return delimiterFollows_;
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

  // Whether the buffered bytes from a line start at `line` to `end` already show that no
  // delimiter starts there (AtDelimiter's rule); false while they may still begin one.
  bool SurelyNoDelimiter(const char* line, const char* end) const noexcept {
    const std::size_t have = static_cast<std::size_t>(end - line);
    const std::size_t n = delimiter_.size();
    if (std::memcmp(line, delimiter_.data(), std::min(have, n)) != 0) return true;
    if (have <= n) return false;
    const char c = line[n];
    return !(c == '-' || c == '\r' || c == '\n' || c == ' ' || c == '\t');
  }

  std::string_view EndContent(bool delimiter) noexcept {
    contentEnded_ = true;
    delimiterFollows_ = delimiter;
    return {};
  }

  TInputSource& source_;
  const std::string delimiter_;
  std::vector<char> buffer_;
  std::size_t begin_ = 0, end_ = 0;
  bool eof_ = false;
  // Where the current part's content stands.
  bool lineStart_ = true;
  std::string_view pending_;  // the previous line's break, owed unless a delimiter follows
  bool contentEnded_ = true;
  bool delimiterFollows_ = false;
};

}  // namespace

struct TMultipartReader::State {
  State(TInputSource& body, std::string_view boundary) : reader(body, boundary), boundary(boundary) {}
  TBodyReader reader;
  std::string boundary;
  bool begun = false;
  bool rootHasContent = false;   // the root part has header lines: its content follows
  std::string_view rootPiece;    // read from the root part, not given out yet
  std::exception_ptr failure;    // a read that failed while the root part was pulled
};

TMultipartReader::TMultipartReader(TInputSource& body, std::string_view boundary)
    : state_(std::make_unique<State>(body, boundary)) {}

TMultipartReader::~TMultipartReader() = default;

void TMultipartReader::Begin() {
  TBodyReader& reader = state_->reader;
  state_->begun = true;
  // The preamble: everything before the first delimiter.
  while (!reader.AtDelimiter())
    if (!reader.SkipLine())
      throw ESOAPMimeError("Invalid multipart/related request: boundary '" + state_->boundary +
                           "' not found");
  if (reader.PassDelimiter()) return;  // closing delimiter
  if (!reader.SkipLine()) return;      // the rest of the delimiter line
  // The root part's header lines are not used: only whether it has any.
  bool anyHeader = false;
  for (;;) {
    bool ended = false;
    if (reader.SkipLineBlank(ended)) break;
    anyHeader = true;
    if (!ended) break;
  }
  if (!anyHeader) return;  // a part without header lines ends the message
  state_->rootHasContent = true;
  reader.BeginContent();
}

std::size_t TMultipartReader::ReadRoot(char* buffer, std::size_t count) {
  State& s = *state_;
  if (s.failure) std::rethrow_exception(s.failure);
  std::size_t n = 0;
  try {
    while (n < count && s.rootHasContent) {
      if (s.rootPiece.empty()) {
        s.rootPiece = s.reader.NextPiece();
        if (s.rootPiece.empty()) break;
      }
      const std::size_t take = std::min(count - n, s.rootPiece.size());
      std::memcpy(buffer + n, s.rootPiece.data(), take);
      s.rootPiece.remove_prefix(take);
      n += take;
    }
  } catch (...) {
    s.failure = std::current_exception();
    throw;
  }
  return n;
}

void TMultipartReader::ReadRest(TMultipartReceiver& receiver) {
  State& s = *state_;
  if (s.failure) std::rethrow_exception(s.failure);
  if (!s.begun) Begin();
  TBodyReader& reader = s.reader;
  bool more = false;
  if (s.rootHasContent) {
    if (!s.rootPiece.empty()) receiver.RootContent(std::exchange(s.rootPiece, std::string_view()));
    more = reader.CopyContent([&](std::string_view bytes) { receiver.RootContent(bytes); });
  }
  while (more) {
    if (reader.PassDelimiter()) break;  // closing delimiter
    if (!reader.SkipLine()) break;      // the rest of the delimiter line
    TMimeHeaders headers;
    bool anyHeader = false;
    for (;;) {
      bool ended = false;
      const std::string text = reader.ReadLine(ended);
      const std::string_view line = Trim(text);
      if (line.empty()) break;
      const std::size_t colon = line.find(':');
      if (colon == std::string_view::npos)
        headers.Add(line, {});
      else
        headers.Add(Trim(line.substr(0, colon)), Trim(line.substr(colon + 1)));
      anyHeader = true;
      if (!ended) break;
    }
    if (!anyHeader) break;  // a part without header lines ends the message
    receiver.BeginAttachment(std::move(headers));
    reader.BeginContent();
    more = reader.CopyContent([&](std::string_view bytes) { receiver.AttachmentContent(bytes); });
  }
  reader.Drain();
}

void ReadMultipartRequest(TInputSource& body, std::string_view boundary,
                          TMultipartReceiver& receiver) {
  TMultipartReader reader(body, boundary);
  reader.Begin();
  reader.ReadRest(receiver);
}

}  // namespace norvo
