// multipart/related requests taken apart, replies wrapped, and attachment files created
// exclusively and removed.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <memory>

#include "soap/AttachmentFile.h"
#include "soap/MimeMessage.h"
#include "support/TempFolder.h"

using namespace norvo;

namespace {

class TempDir : public norvo::TempFolder {
public:
  TempDir() : TempFolder("norvo-mime") {}
};

}  // namespace

TEST(Mime, ContentTypeAndBoundary) {
  // The type is matched in exact case at the start of the header, and parameters may follow or be
  // missing.
  EXPECT_TRUE(IsMultipartRelated("multipart/related; boundary=b"));
  EXPECT_TRUE(IsMultipartRelated("multipart/related"));
  EXPECT_FALSE(IsMultipartRelated("Multipart/Related; boundary=b"));
  EXPECT_FALSE(IsMultipartRelated("multipart/relate"));
  EXPECT_FALSE(IsMultipartRelated("text/xml"));

  // The value runs to the next semicolon or to the end of the header, and quotes count as part of
  // it. A missing or empty value throws.
  EXPECT_EQ(MimeBoundary("multipart/related; type=\"text/xml\"; boundary=xyz; start=\"<a>\""), "xyz");
  EXPECT_EQ(MimeBoundary("multipart/related; boundary=xyz"), "xyz");
  EXPECT_EQ(MimeBoundary("multipart/related; boundary=\"q\""), "\"q\"");  // used unchanged
  EXPECT_THROW(MimeBoundary("multipart/related"), ESOAPMimeError);
  EXPECT_THROW(MimeBoundary("multipart/related; boundary=;"), ESOAPMimeError);
}

TEST(Mime, SplitRequest) {
  // On return body holds just the root part's content, and the later parts come back in the
  // vector. Text before the first delimiter and after the closing one is dropped. Inside the
  // picture, --b1x is content: it follows the byte 2, not a line feed, and an x stands after the
  // boundary.
  std::string body =
      "preamble\r\n"
      "--b1\r\nContent-Type: text/xml\r\nContent-ID: <root>\r\n\r\n<Envelope/>\r\n"
      "--b1\r\nContent-Type: image/png\r\nContent-ID: <pic>\r\n"
      "Content-Transfer-Encoding: binary\r\n\r\n\x01\x02--b1x\r\n\r\n"
      "--b1\nContent-Location: loc\n\nplain\n"
      "--b1--\r\nepilogue";
  const std::vector<TMimePart> parts = SplitMultipartRequest(body, "b1");
  EXPECT_EQ(body, "<Envelope/>");
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0].Header("content-type"), "image/png");
  EXPECT_EQ(parts[0].Header("Content-ID"), "<pic>");
  EXPECT_EQ(parts[0].Header("Content-Transfer-Encoding"), "binary");
  // One line break belongs to the delimiter, so of the two before it the first stays in the
  // content.
  EXPECT_EQ(parts[0].content, "\x01\x02--b1x\r\n");
  // This part uses bare line feeds, which end header lines and content just as CRLF does.
  EXPECT_EQ(parts[1].Header("Content-Location"), "loc");
  EXPECT_EQ(parts[1].content, "plain");
}

TEST(Mime, SplitStopsAtPartWithoutHeadersAndAtTheEnd) {
  // The empty header block of the second part ends the split, so its content is not returned
  // although a closing delimiter follows.
  std::string body = "--b\r\nContent-Type: text/xml\r\n\r\nE\r\n--b\r\n\r\nignored\r\n--b--";
  EXPECT_TRUE(SplitMultipartRequest(body, "b").empty());
  EXPECT_EQ(body, "E");

  // Without a closing delimiter the last part runs to the end of the body.
  std::string unterminated = "--b\r\nContent-Type: text/xml\r\n\r\n<E/>";
  EXPECT_TRUE(SplitMultipartRequest(unterminated, "b").empty());
  EXPECT_EQ(unterminated, "<E/>");

  // A first part without headers leaves no envelope: decoding then rejects it.
  std::string headless = "--b\r\n\r\n<E/>\r\n--b--";
  EXPECT_TRUE(SplitMultipartRequest(headless, "b").empty());
  EXPECT_EQ(headless, "");
}

TEST(Mime, BodiesThatCannotBeTakenApart) {
  // Nothing here is a delimiter: the first two bodies contain none, in the third it is not at the
  // start of a line, and in the fourth the boundary goes on with another b.
  for (std::string body : {std::string(""), std::string("<Envelope/>"), std::string("x--b\r\n"),
                           std::string("--bb\r\nContent-Type: a\r\n\r\nE")}) {
    SCOPED_TRACE(body);
    try {
      SplitMultipartRequest(body, "b");
      ADD_FAILURE() << "no failure";
    } catch (const ESOAPMimeError& e) {
      EXPECT_EQ(e.Message(), "Invalid multipart/related request: boundary 'b' not found");
    }
  }
  // Truncated in every place: never a crash.
  const std::string full =
      "--b\r\nContent-Type: text/xml\r\n\r\n<E/>\r\n--b\r\nContent-ID: <a>\r\n\r\nAB\r\n--b--";
  // The split rewrites its argument, so each round cuts a new copy. The bound includes the full
  // length, and an exception of another type would fail the test.
  for (std::size_t n = 0; n <= full.size(); ++n) {
    std::string body = full.substr(0, n);
    try {
      SplitMultipartRequest(body, "b");
    } catch (const ESOAPMimeError&) {
    }
  }
}

TEST(Mime, ReplyWrapsEnvelopeAndAttachments) {
  TResponseBody body;
  body.Append(std::string("<E/>"));
  std::vector<TReplyAttachment> attachments(2);
  // Content-Type and Content-Transfer-Encoding are given both as headers and as fields; the reply
  // must carry each once, after the length. The second attachment has no contentType, which gives
  // application/binary.
  attachments[0].headers = {{"Content-Type", "image/png"}, {"Content-ID", "<pic>"}};
  attachments[0].contentType = "image/png";
  attachments[0].content = "PNG";
  attachments[1].headers = {{"Content-Location", "loc"}, {"Content-Transfer-Encoding", "binary"}};
  attachments[1].transferEncoding = "binary";
  attachments[1].content = "";
  WrapMultipartReply(body, attachments);
  EXPECT_EQ(body.Text(),
            "\r\n--MIME_boundary\r\nContent-Type: text/xml\r\n"
            "Content-ID: <http://www.norvotransfer.net/rootpart.xml>\r\n"
            "Content-Location: http://www.norvotransfer.net/rootpart.xml\r\n"
            "Content-Length: 4\r\n\r\n<E/>\r\n"
            "\r\n--MIME_boundary\r\nContent-ID: <pic>\r\nContent-Length: 3\r\n"
            "Content-Type: image/png\r\n\r\nPNG"
            "\r\n--MIME_boundary\r\nContent-Location: loc\r\nContent-Length: 0\r\n"
            "Content-Type: application/binary\r\nContent-transfer-encoding: binary\r\n\r\n"
            "\r\n--MIME_boundary--");
  EXPECT_EQ(MultipartReplyContentType(),
            "multipart/related; boundary=MIME_boundary; "
            "start=\"<http://www.norvotransfer.net/rootpart.xml>\"");
}

TEST(AttachmentFile, ExclusiveNumberedPrivateAndRemoved) {
#ifdef _WIN32
  GTEST_SKIP() << "Linux only: a planted symbolic link and mode 0600 (Windows: FILE_FLAG_DELETE_ON_CLOSE in the user's own temporary folder)";
#else
  TempDir dir;
  const std::string prefix = dir.Path() + "/" + kAttachmentFilePrefix;
  // A link planted under the first name is never followed or overwritten.
  const std::string victim = dir.Path() + "/victim";
  std::ofstream(victim) << "keep";
  ASSERT_EQ(symlink(victim.c_str(), (prefix + "0").c_str()), 0);
  {
    // The planted link occupies number 0, so the first file gets 1 and the second 2. Both exist at
    // once, and the end of this block removes them.
    TAttachmentFile a("first", dir.Path());
    // The explicit length of 6 is needed because a literal converted without it would stop at the
    // zero byte.
    TAttachmentFile b(std::string("sec\0nd", 6), dir.Path());
    EXPECT_EQ(a.Path(), prefix + "1");
    EXPECT_EQ(b.Path(), prefix + "2");
    EXPECT_EQ(Slurp(a.Path()), "first");
    EXPECT_EQ(Slurp(b.Path()), std::string("sec\0nd", 6));
    struct stat st;
    ASSERT_EQ(stat(a.Path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
  EXPECT_FALSE(std::filesystem::exists(prefix + "1"));
  EXPECT_FALSE(std::filesystem::exists(prefix + "2"));
  EXPECT_EQ(Slurp(victim), "keep");
#endif
}

TEST(AttachmentFile, NoAccess) {
  try {
    TAttachmentFile a("x", "/nonexistent-norvo-dir");
    ADD_FAILURE();
  } catch (const ESOAPAttachmentError& e) {
    EXPECT_EQ(e.Message(), "No access to temporary file");
  }
}

TEST(AttachmentFile, TemporaryDirectoryFromTMPDIR) {
#ifdef _WIN32
  GTEST_SKIP() << "Linux only: TMPDIR (Windows: GetTempPath, from TMP and TEMP)";
#else
  const char* old = std::getenv("TMPDIR");
  // Copied at once, since setenv may invalidate the pointer that getenv returned.
  const std::string saved = old ? old : "";
  setenv("TMPDIR", "/var/x", 1);
  EXPECT_EQ(TemporaryDirectory(), "/var/x");
  setenv("TMPDIR", "", 1);
  EXPECT_EQ(TemporaryDirectory(), "/tmp");
  // A variable that was not set has to be removed again; setting it to an empty string would leave
  // the environment changed.
  if (old)
    setenv("TMPDIR", saved.c_str(), 1);
  else
    unsetenv("TMPDIR");
#endif
}

TEST(AttachmentFile, WrittenInPiecesAndReadBackFromAnyPosition) {
  TempDir dir;
  // Piece sizes around the size gathered before a write, so both paths meet.
  std::string expected;
  std::shared_ptr<TAttachmentFile> file;
  {
    int next = 0;
    file = std::make_shared<TAttachmentFile>(dir.Path(), next);
    std::size_t i = 0;
    for (std::size_t size : {1u, 100u, 65535u, 1u, 65536u, 200000u, 3u, 0u, 70000u}) {
      std::string piece(size, '\0');
      // The index runs on across pieces, and the pattern repeats every 251 bytes. As 65536 leaves
      // a remainder of 25 when divided by 251, content shifted by a block of that size no longer
      // matches.
      for (char& c : piece) c = static_cast<char>(i++ * 31 % 251);
      file->Append(piece);
      expected += piece;
    }
    // Closed first, so that bytes still gathered in memory are in the file when it is read.
    file->Close();
  }
  EXPECT_EQ(file->Size(), expected.size());
  EXPECT_TRUE(Slurp(file->Path()) == expected);

  const TAttachmentContent content(file);
  ASSERT_EQ(content.Size(), expected.size());
  std::string produced;
  content.Produce([&](std::string_view piece) {
    EXPECT_LE(piece.size(), kXmlPieceSize);
    produced.append(piece);
  });
  EXPECT_TRUE(produced == expected);
  // The reads cover the start, a span across the 65536 mark, the last 5 bytes, where fewer come
  // back than asked for, and the very end, which gives 0.
  for (std::uint64_t at : {std::uint64_t{0}, std::uint64_t{65535}, std::uint64_t{expected.size() - 5},
                           std::uint64_t{expected.size()}}) {
    char buffer[10];
    const std::size_t n = content.ReadAt(at, buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer, n), expected.substr(at, 10)) << "at " << at;
  }
  // The path is copied because reset leaves file null; content shares ownership of the object, so
  // the file stays on disk.
  const std::string path = file->Path();
  file.reset();
  EXPECT_TRUE(std::filesystem::exists(path)) << "the reply still holds it";
}

TEST(AttachmentFile, ReadBackFailsWhenTheFileIsGone) {
  TempDir dir;
  int next = 0;
  auto file = std::make_shared<TAttachmentFile>(dir.Path(), next);
  file->Append("abc");
  file->Close();
  const TAttachmentContent content(file);
  std::filesystem::remove(file->Path());
  char buffer[4];
  EXPECT_THROW(content.ReadAt(0, buffer, sizeof buffer), EReadError);
}
