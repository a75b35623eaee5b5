// CGI response: initial values, reason table, and the exact bytes sent.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>

#include "host/CGIRequest.h"
#include "host/CGIResponse.h"
#include "platform/Exception.h"

using namespace norvo;

namespace {

// Bundles a request, a response and an in-memory output, so that a test can set up an answer, send
// it and compare the exact text and the size of each write. The body comes either from a string or
// from a stream the response owns, and a stream takes precedence. Helper streams produce
// predictable bytes or fail at a chosen offset, and a capture object collects what goes to
// standard error. Most tests follow one path: set fields, call SendResponse, then inspect the
// output.
struct Exchange {
  explicit Exchange(std::string protocol = "HTTP/1.1")
      : input(""), request({{"SERVER_PROTOCOL", protocol}}, input), response(request, output) {}
  // Members are initialised in the order declared here: the request needs the input, and the
  // response needs both the request and the output. Reordering them would hand out references to
  // objects not yet built.
  TStringInput input;
  TCGIRequest request;
  TStringOutput output;
  TCGIResponse response;
};

// A stream that produces `size` bytes on demand and records the piece sizes asked for.
class TCountingStream : public TStream {
public:
  explicit TCountingStream(uint64_t size) : size_(size) {}
  uint64_t Size() const override { return size_; }
  size_t Read(char* buffer, size_t count) override {
    requests.push_back(count);
    // The minimum is taken in 64 bits and narrowed afterwards, so a large remaining size is not
    // cut down before the comparison.
    const size_t n = static_cast<size_t>(std::min<uint64_t>(count, size_ - pos_));
    // The letter depends on the offset in the whole stream, not in the piece, so a lost or
    // repeated piece changes the bytes that follow.
    for (size_t i = 0; i < n; ++i) buffer[i] = static_cast<char>('a' + (pos_ + i) % 26);
    pos_ += n;
    return n;
  }
  std::vector<size_t> requests;

private:
  uint64_t size_;
  uint64_t pos_ = 0;
};

// A stream whose read fails once `failAt` bytes have been read.
class TFailingStream : public TCountingStream {
public:
  TFailingStream(uint64_t size, uint64_t failAt, std::string reason)
      : TCountingStream(size), failAt_(failAt), reason_(std::move(reason)) {}
  size_t Read(char* buffer, size_t count) override {
    if (read_ >= failAt_) throw EReadError(reason_);
    // Capping the read at the failure point lets exactly failAt bytes through; the next read then
    // throws.
    const size_t n = TCountingStream::Read(buffer, std::min<uint64_t>(count, failAt_ - read_));
    read_ += n;
    return n;
  }

private:
  uint64_t failAt_;
  uint64_t read_ = 0;
  std::string reason_;
};

// What the process writes to standard error while the object lives.
class StandardErrorCapture {
public:
  // Works on the descriptor itself, so output is caught whichever library writes it. The duplicate
  // keeps the real standard error for restoring later.
  StandardErrorCapture() : file_(std::tmpfile()), saved_(dup(STDERR_FILENO)) {
    dup2(fileno(file_), STDERR_FILENO);
  }
  ~StandardErrorCapture() {
    Restore();
    std::fclose(file_);
  }
  // Ends the capture before reading. The file must be rewound because the writes through the
  // descriptor moved the position they share.
  std::string Text() {
    Restore();
    std::string text;
    std::rewind(file_);
    // The character is held in an int so that a byte of 0xFF is not confused with EOF.
    for (int c; (c = std::fgetc(file_)) != EOF;) text += static_cast<char>(c);
    return text;
  }

private:
  void Restore() {
    // A saved_ of -1 marks the work as done, so the destructor can call this again after Text.
    if (saved_ < 0) return;
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    saved_ = -1;
  }
  FILE* file_;
  int saved_;
};

}  // namespace

TEST(Response, InitialValues) {
  Exchange x;
  EXPECT_EQ(x.response.StatusCode(), 200);
  EXPECT_EQ(x.response.ReasonString(), "OK");
  EXPECT_EQ(x.response.ContentType(), "text/html");
  EXPECT_EQ(x.response.Expires(), -1);
  EXPECT_EQ(x.response.LastModified(), -1);
  EXPECT_EQ(x.response.Content(), "");
  EXPECT_EQ(x.response.ContentStream(), nullptr);
  // Without content the length is 0, not the -1 used for unset dates.
  EXPECT_EQ(x.response.ContentLength(), 0);
  EXPECT_FALSE(x.response.Sent());
}

TEST(Response, StatusSetsReasonFromTable) {
  struct Case {
    int code;
    const char* reason;
    const char* statusText;
  };
  const Case cases[] = {
      {200, "OK", "200 OK"},
      {403, "Forbidden", "403 Forbidden"},
      {406, "None Acceptable", "406 None Acceptable"},
      {412, "Unless True", "412 Unless True"},
      {500, "Internal Server Error", "500 Internal Server Error"},
      {302, "Moved Temporarily", "302 Moved Temporarily"},
      {418, "", "200 OK"},  // outside the table: empty reason, default status text
      {0, "", "200 OK"},
  };
  for (const Case& c : cases) {
    Exchange x;
    x.response.SetStatusCode(c.code);
    EXPECT_EQ(x.response.ReasonString(), c.reason) << c.code;
    EXPECT_EQ(x.response.StatusText(), c.statusText) << c.code;
  }
  Exchange x;
  x.response.SetStatusCode(-5);
  // The reason is set after the code because SetStatusCode replaces it. Even with a reason, a code
  // outside the table keeps the default status text.
  x.response.SetReasonString("Odd");
  EXPECT_EQ(x.response.StatusText(), "200 OK");
}

TEST(Response, MinimalBytes) {
  Exchange x;
  x.response.SetContent("<p>hi</p>");
  x.response.SendResponse();
  EXPECT_EQ(x.output.Text(),
            "Status: 200 OK\r\n"
            "Content-Type: text/html\r\n"
            "Content-Length: 9\r\n"
            "Content:\r\n"
            "\r\n"
            "<p>hi</p>");
  EXPECT_TRUE(x.response.Sent());
}

TEST(Response, EmptyContentHasNoContentLength) {
  Exchange x;
  // An empty content type drops its header line, just as the empty body drops Content-Length.
  x.response.SetContentType("");
  x.response.SendResponse();
  EXPECT_EQ(x.output.Text(), "Status: 200 OK\r\nContent:\r\n\r\n");
}

TEST(Response, EveryHeaderInOrder) {
  Exchange x;
  TDateTime d;
  ASSERT_TRUE(TryEncodeDate(1994, 11, 6, d));
  d += (8 * 3600 + 49 * 60 + 37) / 86400.0;
  // The setters run in a different order from the expected lines, which shows that sending fixes
  // the order. Custom headers keep their own order among themselves.
  x.response.SetStatusCode(302);
  x.response.SetContentType("text/xml");
  x.response.SetContentEncoding("gzip");
  x.response.SetContentVersion("1.0");
  x.response.AddCustomHeader("MIME-Version", "1.0");
  // A custom header with an empty value is left out of the block.
  x.response.AddCustomHeader("X-Empty", "");
  x.response.AddCustomHeader("X-Second", "two");
  x.response.SetWWWAuthenticate("Basic");
  // The realm has no line of its own; it is appended to WWW-Authenticate.
  x.response.SetRealm("files");
  x.response.SetTitle("T");
  x.response.SetLastModified(d);
  x.response.SetExpires(d);
  x.response.SetDerivedFrom("df");
  // Empty domain and path, an expiry of -1 and a false secure flag add nothing, so this cookie is
  // sent as the bare pair "a=1".
  x.response.Cookies().push_back({"a", "1", "", "", -1, false});
  x.response.Cookies().push_back({"b", "2", "example.org", "/", d, true});
  x.response.SetAllow("GET, POST");
  x.response.SetLocation("http://example.org/");
  x.response.SetContent("body");
  x.response.SendResponse();
  EXPECT_EQ(x.output.Text(),
            "Status: 302 Moved Temporarily\r\n"
            "Location: http://example.org/\r\n"
            "Allow: GET, POST\r\n"
            "Set-Cookie: a=1\r\n"
            "Set-Cookie: b=2; domain=example.org; path=/; expires=Sun, 06 Nov 1994 08:49:37 GMT; secure\r\n"
            "Derived-From: df\r\n"
            "Expires: Sun, 06 Nov 1994 08:49:37 GMT\r\n"
            "Last-Modified: Sun, 06 Nov 1994 08:49:37 GMT\r\n"
            "Title: T\r\n"
            "WWW-Authenticate: Basic Realm=files\r\n"
            "MIME-Version: 1.0\r\n"
            "X-Second: two\r\n"
            "Content-Version: 1.0\r\n"
            "Content-Encoding: gzip\r\n"
            "Content-Type: text/xml\r\n"
            "Content-Length: 4\r\n"
            "Content:\r\n"
            "\r\n"
            "body");
}

TEST(Response, HeaderBlockIsOneWrite) {
  Exchange x;
  x.response.SetContent("abc");
  x.response.SendResponse();
  // One write for the complete header block and one for the body, whose size is the 3 bytes of
  // "abc".
  ASSERT_EQ(x.output.WriteSizes().size(), 2u);
  EXPECT_EQ(x.output.WriteSizes()[1], 3u);
}

TEST(Response, EmptyProtocolWritesOnlyTheBody) {
  // An empty SERVER_PROTOCOL suppresses the status line and all headers, so even the code 500
  // leaves no trace in the output.
  Exchange x("");
  x.response.SetStatusCode(500);
  x.response.SetContent("just this");
  x.response.SendResponse();
  EXPECT_EQ(x.output.Text(), "just this");
}

TEST(Response, SentAtMostOnce) {
  Exchange x;
  x.response.SetContent("once");
  x.response.SendResponse();
  const std::string first = x.output.Text();
  x.response.SendResponse();
  EXPECT_EQ(x.output.Text(), first);
}

TEST(Response, StreamBodyInPiecesOfAtMost8192) {
  Exchange x;
  // 20000 bytes make two pieces of 8192 and a last one of 3616.
  auto stream = std::make_unique<TCountingStream>(20000);
  TCountingStream* raw = stream.get();
  x.response.SetContent("ignored while a stream is set");
  x.response.SetContentStream(std::move(stream));
  EXPECT_EQ(x.response.ContentLength(), 20000);
  x.response.SetContent("still ignored");
  EXPECT_EQ(x.response.ContentLength(), 20000);
  x.response.SendResponse();
  const std::string head = "Status: 200 OK\r\nContent-Type: text/html\r\nContent-Length: 20000\r\nContent:\r\n\r\n";
  ASSERT_EQ(x.output.Text().substr(0, head.size()), head);
  const std::string body = x.output.Text().substr(head.size());
  // Must be a fatal check, because the lines below index up to the last byte.
  ASSERT_EQ(body.size(), 20000u);
  EXPECT_EQ(body[0], 'a');
  EXPECT_EQ(body[19999], static_cast<char>('a' + 19999 % 26));
  // Starts at 1 because the first write is the header block, which the limit does not concern.
  for (size_t i = 1; i < x.output.WriteSizes().size(); ++i)
    EXPECT_LE(x.output.WriteSizes()[i], 8192u);
  (void)raw;  // released after sending
  EXPECT_EQ(x.response.ContentStream(), nullptr);
}

// Once the header is out no other answer can be given: the body stops short of its length
// and the reason becomes one line of the error log, whatever characters it holds.
TEST(Response, StreamThatFailsEndsTheBodyShortWithOneLogLine) {
  Exchange x;
  x.response.SetContentStream(
      std::make_unique<TFailingStream>(20000, 16384, "Cannot read \"a\nb\r\tc\": it ended"));
  StandardErrorCapture log;
  x.response.SendResponse();
  const std::string logged = log.Text();
  const std::string head = "Status: 200 OK\r\nContent-Type: text/html\r\nContent-Length: 20000\r\nContent:\r\n\r\n";
  ASSERT_EQ(x.output.Text().substr(0, head.size()), head);
  // The first two pieces of 8192 bytes go out and the third read throws, while the header has
  // already promised 20000.
  EXPECT_EQ(x.output.Text().size() - head.size(), 16384u);
  EXPECT_TRUE(x.response.Sent());
  EXPECT_EQ(x.response.ContentStream(), nullptr);
  // The newline, carriage return and tab each become a question mark, but the quotes stay.
  const std::string line =
      ": answer cut short after 16384 of 20000 body bytes: Cannot read \"a?b??c\": it ended\n";
  // Guards the subtraction below, which would wrap round if the log were shorter than the expected
  // line.
  ASSERT_GE(logged.size(), line.size()) << logged;
  // Compared from the end, because the text before the colon is not pinned here.
  EXPECT_EQ(logged.substr(logged.size() - line.size()), line);
  EXPECT_EQ(std::count(logged.begin(), logged.end(), '\n'), 1) << logged;
}

TEST(Response, EmptyStreamStillGivesContentLength) {
  Exchange x;
  // A stream of no bytes still counts as content, unlike an empty string, so the length line
  // appears with 0.
  x.response.SetContentStream(std::make_unique<TStringStream>(""));
  x.response.SendResponse();
  EXPECT_EQ(x.output.Text(),
            "Status: 200 OK\r\nContent-Type: text/html\r\nContent-Length: 0\r\nContent:\r\n\r\n");
}

TEST(Response, SettingAStreamReleasesTheEarlierOne) {
  struct TTracked : TStringStream {
    explicit TTracked(bool& gone) : TStringStream("x"), gone_(gone) {}
    ~TTracked() override { gone_ = true; }
    bool& gone_;
  };
  // Declared before the exchange so that it outlives any stream still holding a reference to it.
  bool firstGone = false;
  Exchange x;
  x.response.SetContentStream(std::make_unique<TTracked>(firstGone));
  x.response.SetContentStream(std::make_unique<TStringStream>("second"));
  // Checked while the response is alive, so the release must come from the replacement and not
  // from its destructor.
  EXPECT_TRUE(firstGone);
  EXPECT_EQ(x.response.ContentLength(), 6);
}

TEST(Response, CustomHeaderReplacesByName) {
  Exchange x;
  x.response.SetCustomHeader("MIME-Version", "0.9");
  // Header names are compared without case, so this replaces the value instead of adding a second
  // entry.
  x.response.SetCustomHeader("mime-version", "1.0");
  ASSERT_EQ(x.response.CustomHeaders().size(), 1u);
  EXPECT_EQ(x.response.CustomHeaders()[0].second, "1.0");
}
