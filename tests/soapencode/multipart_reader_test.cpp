// The multipart reader that takes a request apart as it arrives, against the same rules
// applied to the whole body at once: every body, fed in pieces of every size (one byte at a
// time included, so that delimiters, line breaks and carriage returns fall across reads),
// must give the same envelope, the same parts and the same failure, also when the root
// part is pulled by its reader in reads of any size, or only in part.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "host/CGIStreams.h"
#include "soap/MimeMessage.h"
#include "soap/MultipartReader.h"

using namespace norvo;

namespace {

// ---- the rules over a whole body

bool IsDelimiterAt(const std::string& body, std::size_t pos, const std::string& delimiter) {
  // A delimiter counts at the start of the body or right after a line feed.
  if (pos > 0 && body[pos - 1] != '\n') return false;
  if (body.compare(pos, delimiter.size(), delimiter) != 0) return false;
  const std::size_t after = pos + delimiter.size();
  if (after > body.size()) return false;
  if (after == body.size()) return true;
  // strchr also finds the terminating zero of its list, so a zero byte in the body has to be
  // excluded separately. With boundary b, --b-x is a delimiter and --bx is not.
  return std::strchr("-\r\n \t", body[after]) != nullptr && body[after] != '\0';
}

std::size_t NextDelimiter(const std::string& body, const std::string& delimiter, std::size_t from) {
  for (std::size_t pos = from; pos < body.size(); ++pos)
    if (IsDelimiterAt(body, pos, delimiter)) return pos;
  return std::string::npos;
}

// A carriage return is removed at the end only, where it belongs to the line break.
std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// The failure text stays empty when the split succeeds. The root part's headers are not kept, so
// they take no part in the comparison.
struct Split {
  std::string envelope;
  std::vector<TMimePart> parts;
  std::string failure;

  bool operator==(const Split& o) const {
    if (envelope != o.envelope || failure != o.failure || parts.size() != o.parts.size())
      return false;
    for (std::size_t i = 0; i < parts.size(); ++i)
      if (!(parts[i].headers == o.parts[i].headers) || parts[i].content != o.parts[i].content)
        return false;
    return true;
  }
};

Split WholeBody(const std::string& body, const std::string& boundary) {
  const std::string delimiter = "--" + boundary;
  Split out;
  std::size_t pos = NextDelimiter(body, delimiter, 0);
  if (pos == std::string::npos) {
    out.failure = "Invalid multipart/related request: boundary '" + boundary + "' not found";
    return out;
  }
  bool root = true;
  while (pos != std::string::npos) {
    std::size_t p = pos + delimiter.size();
    // Two hyphens close the message. A single one, as in --b-x, does not: the rest of that line is
    // skipped like other text after the boundary.
    if (body.compare(p, 2, "--") == 0) break;
    std::size_t eol = body.find('\n', p);
    // Without a line feed the delimiter line is not complete, and no part begins.
    if (eol == std::string::npos) break;
    p = eol + 1;
    TMimePart part;
    bool any = false;
    for (;;) {
      eol = body.find('\n', p);
      const std::size_t end = eol == std::string::npos ? body.size() : eol;
      const std::string_view line = Trimmed(std::string_view(body).substr(p, end - p));
      p = eol == std::string::npos ? body.size() : eol + 1;
      // The line was trimmed, so one with nothing but blanks ends the headers too.
      if (line.empty()) break;
      any = true;
      // A line without a colon is kept as a name with an empty value, and still counts as a
      // header.
      const std::size_t colon = line.find(':');
      if (colon == std::string_view::npos)
        part.headers.Add(line, {});
      else
        part.headers.Add(Trimmed(line.substr(0, colon)), Trimmed(line.substr(colon + 1)));
      if (eol == std::string::npos) break;
    }
    // A part without headers ends the split; whatever follows it is left out, even parts that do
    // have headers.
    if (!any) break;
    const std::size_t next = NextDelimiter(body, delimiter, p);
    std::size_t end = body.size();
    if (next != std::string::npos) {
      // The line feed before the delimiter, and one carriage return before that, belong to the
      // delimiter. When the content is empty this steps back too far: in a body that starts with a
      // --b part whose one header is A: 1, p and next are both 13, end falls to 11, and max lifts
      // it to 13 again.
      end = next - 1;
      if (end > 0 && body[end - 1] == '\r') --end;
      end = std::max(end, p);
    }
    if (root)
      out.envelope = body.substr(p, end - p);
    else
      out.parts.push_back(TMimePart{std::move(part.headers), body.substr(p, end - p)});
    root = false;
    pos = next;
  }
  return out;
}

// ---- the reader, fed in pieces

class TPieces final : public TInputSource {
public:
  TPieces(std::string text, std::size_t piece) : text_(std::move(text)), piece_(piece) {}
  std::size_t Read(char* buffer, std::size_t count) override {
    // A call gives at most piece_ bytes, however many are asked for, so the breaks fall where the
    // test wants them. Once the text is used up the minimum is 0, which signals the end of input.
    const std::size_t n = std::min({count, piece_, text_.size() - at_});
    std::memcpy(buffer, text_.data() + at_, n);
    at_ += n;
    return n;
  }
  bool AllRead() const { return at_ == text_.size(); }

private:
  std::string text_;
  std::size_t piece_;
  std::size_t at_ = 0;
};

class TCollect final : public TMultipartReceiver {
public:
  Split split;
  // Content may come in several calls, so it is appended. An attachment's headers must arrive
  // before its bytes.
  void RootContent(std::string_view bytes) override { split.envelope.append(bytes); }
  void BeginAttachment(TMimeHeaders headers) override {
    EXPECT_FALSE(headers.empty());
    split.parts.push_back(TMimePart{std::move(headers), {}});
  }
  void AttachmentContent(std::string_view bytes) override {
    // ASSERT returns from this function on failure, so back() is not called on an empty vector.
    ASSERT_FALSE(split.parts.empty());
    split.parts.back().content.append(bytes);
  }
};

Split Streamed(const std::string& body, const std::string& boundary, std::size_t piece) {
  TPieces input(body, piece);
  TCollect collect;
  try {
    ReadMultipartRequest(input, boundary, collect);
    EXPECT_TRUE(input.AllRead()) << "the whole body is read";
  } catch (const ESOAPMimeError& e) {
    // What was collected before the failure is kept, so bytes handed out too early show as a
    // difference from WholeBody, which then returns none.
    collect.split.failure = e.Message();
  }
  return collect.split;
}

// The root part pulled `pull` bytes at a time (as the XML parser reads it), the rest
// pushed; every read of the root after its end gives nothing.
Split Pulled(const std::string& body, const std::string& boundary, std::size_t piece,
             std::size_t pull) {
  TPieces input(body, piece);
  TCollect collect;
  try {
    TMultipartReader reader(input, boundary);
    // Begin comes before the first ReadRoot, and ReadRest after the last.
    reader.Begin();
    std::vector<char> buffer(pull);
    for (std::size_t n; (n = reader.ReadRoot(buffer.data(), pull)) > 0;)
      collect.split.envelope.append(buffer.data(), n);
    EXPECT_EQ(reader.ReadRoot(buffer.data(), pull), 0u);
    reader.ReadRest(collect);
    EXPECT_TRUE(input.AllRead()) << "the whole body is read";
  } catch (const ESOAPMimeError& e) {
    collect.split.failure = e.Message();
  }
  return collect.split;
}

// The root part pulled only in part (a parser that stopped at a fault): what is left of it
// still reaches the receiver, and the later parts are the same.
Split PulledInPart(const std::string& body, const std::string& boundary, std::size_t stopAfter) {
  TPieces input(body, 3);
  TCollect collect;
  try {
    TMultipartReader reader(input, boundary);
    reader.Begin();
    char byte;
    // Pulled bytes go into the envelope first and ReadRest appends the remainder through
    // RootContent, so the joined text must equal the whole root. With stopAfter 0 the receiver
    // gets all of it.
    for (std::size_t i = 0; i < stopAfter && reader.ReadRoot(&byte, 1) == 1; ++i)
      collect.split.envelope += byte;
    reader.ReadRest(collect);
  } catch (const ESOAPMimeError& e) {
    collect.split.failure = e.Message();
  }
  return collect.split;
}

std::string Show(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\r') out += "\\r";
    else if (c == '\n') out += "\\n";
    else out += c;
  }
  return out;
}

void ExpectSameSplit(const std::string& body, const std::string& boundary) {
  // One expected result is held against 18 runs: 6 pushed, 9 pulled (3 piece sizes by 3 pull
  // sizes) and 3 pulled in part.
  const Split expected = WholeBody(body, boundary);
  for (std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{5},
                            std::size_t{64 * 1024}, std::size_t{1} << 20})
    EXPECT_TRUE(Streamed(body, boundary, piece) == expected)
        << "pieces of " << piece << ", body \"" << Show(body.substr(0, 400)) << "\"";
  for (std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{64 * 1024}})
    for (std::size_t pull : {std::size_t{1}, std::size_t{2}, std::size_t{4096}})
      EXPECT_TRUE(Pulled(body, boundary, piece, pull) == expected)
          << "pieces of " << piece << ", root pulled " << pull << " at a time, body \""
          << Show(body.substr(0, 400)) << "\"";
  for (std::size_t stop : {std::size_t{0}, std::size_t{1}, std::size_t{3}})
    EXPECT_TRUE(PulledInPart(body, boundary, stop) == expected)
        << "root pulled up to " << stop << " bytes, body \"" << Show(body.substr(0, 400)) << "\"";
}

}  // namespace

TEST(MultipartReader, CasesInPiecesOfEverySize) {
  const std::string e = "<E/>";
  // The bodies mix complete, cut off and malformed messages, with bare line feeds, doubled
  // carriage returns and near-delimiters such as --bb and x--b.
  const char* bodies[] = {
      "",
      "--b",
      "--b--",
      "--b\r\n",
      "--b\r\nA: 1\r\n\r\n<E/>",
      "--b\r\nA: 1\r\n\r\n<E/>\r\n--b--\r\nepilogue",
      "preamble\r\n--bx\r\n--b\r\nA: 1\r\n\r\n<E/>\n--b\nB: 2\n\nplain\n--b--",
      "--b\r\nA\r\n\r\n\r\n--b\r\nB:\r\n\r\n\r\r\n\r\n--b\r\nC: 3\r\n\r\n\r",
      "--b\r\nA: 1\r\n\r\n--b\r\nB: 2\r\n\r\n--b--",
      "--b\r\nA: 1\r\n\r\nx\r\n--b\r\n\r\nignored\r\n--b\r\nC: 3\r\n\r\nnever",
      "--b \r\nA: 1\r\n\r\nx\r\n--b\tB: 2\r\n\r\ny\r\n--b-x\r\nC\r\n\r\nz\r\n--b",
      "--b\r\n \t \r\n\r\nroot without headers",
      "--b\r\nA: 1\r\nno blank line before the end",
      "--b\r\nA: 1\r\n\r\nx\r\n--b\r\nlast header without line feed",
      "--b\r\nA: 1\r\n\r\nx\r\n--b\r\n  Name  :  value  \r\n\r\n--b  \r\n--b\r",
      "--b\r\nA: 1\r\n\r\n\r\n\r\n--b\r\nB: 2\r\n\r\n\n\n--b\r\nC: 3\r\n\r\n\r\r\r\n--b--",
      "x--b\r\n--b\r\nA: 1\r\n\r\n --b\r\n--bb\r\n---b\r\n\r\n--b\r\nB: 2\r\n\r\nend",
  };
  for (const char* body : bodies) ExpectSameSplit(body, "b");
  ExpectSameSplit("--" + e, "");  // an empty boundary is only "--"
}

TEST(MultipartReader, RandomBodiesInPieces) {
  // Bodies made of the pieces that matter to the rules, in every order.
  const std::vector<std::string> tokens = {"--b", "--", "-", "\r", "\n", "\r\n", " ", "\t",
                                           "x",   ":",  "A: 1", "b", "--b--", "\r\n\r\n"};
  // A fixed seed, with plain remainders in place of a library distribution, gives the same bodies
  // on every run, so a failure can be repeated.
  std::mt19937 random(20240611);
  for (int round = 0; round < 4000; ++round) {
    std::string body;
    const int count = static_cast<int>(random() % 40);
    for (int i = 0; i < count; ++i) body += tokens[random() % tokens.size()];
    const Split expected = WholeBody(body, "b");
    for (std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{4096}})
      ASSERT_TRUE(Streamed(body, "b", piece) == expected)
          << "pieces of " << piece << ", body \"" << Show(body) << "\"";
    ASSERT_TRUE(Pulled(body, "b", 3, 2) == expected) << "root pulled, body \"" << Show(body) << "\"";
    ASSERT_TRUE(PulledInPart(body, "b", 2) == expected)
        << "root pulled in part, body \"" << Show(body) << "\"";
  }
}

TEST(MultipartReader, LargePartsAndLongBoundaries) {
  // Content far larger than a read, with line breaks and carriage returns across reads.
  std::string content;
  // Lines of 0 to 96 letters end in CRLF or, for every third, in a bare carriage return, which is
  // content and must not be taken for a line break.
  for (int i = 0; content.size() < 300000; ++i)
    content += std::string(static_cast<std::size_t>(i % 97), 'a' + i % 26) + (i % 3 ? "\r\n" : "\r");
  const std::string body = "--b\r\nA: 1\r\n\r\n<E/>\r\n--b\r\nContent-ID: <p>\r\n\r\n" + content +
                           "\r\n--b--";
  for (std::size_t piece : {std::size_t{7}, std::size_t{65535}, std::size_t{1} << 20}) {
    const Split s = Streamed(body, "b", piece);
    ASSERT_EQ(s.parts.size(), 1u);
    EXPECT_TRUE(s.parts[0].content == content) << "pieces of " << piece;
  }
  // A boundary longer than the reader's buffer.
  const std::string boundary(100000, 'q');
  // The line with an x after the boundary matches all 100002 bytes of the delimiter and fails on
  // the next one, so the whole run has to come back as content of the root part.
  const std::string longBody = "--" + boundary + "\r\nA: 1\r\n\r\n<E/>\r\n--" + boundary +
                               "x\r\n--" + boundary + "\r\nB: 2\r\n\r\nz\r\n--" + boundary + "--";
  ExpectSameSplit(longBody, boundary);
}
