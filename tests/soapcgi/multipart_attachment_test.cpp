// Attachments of multipart/related requests through the executable: an Upload whose Data
// names an attachment stores the attachment's bytes; a large attachment that a failed
// call's reply repeats comes back exactly as the reply built in memory; attachment files
// are gone when the request ends, whatever its outcome.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "soap/Base64Text.h"
#include "soap/MimeMessage.h"
#include "soap/ResponseBody.h"
#include "soapcgi_fixture.h"

using namespace norvo;
using namespace norvo::soapcgi;

namespace {

// Any entry counts, file or folder, so a test that points TMPDIR at a fresh folder sees from this
// whether the program left something behind. A folder that cannot be read throws instead of
// passing as empty.
bool DirEmpty(const TempDir& dir) { return std::filesystem::is_empty(dir.Path()); }

// Bytes that look like the parts around them: line breaks, carriage returns, delimiter
// look-alikes and every byte value.
std::string AwkwardBytes(std::size_t size) {
  // Five rounds add 11 + 7 + 3 = 21 bytes: the two look-alikes, then three single bytes from i * 7
  // % 256. As 5 and 7 share no factor with 256, every byte value has turned up after 1280 rounds,
  // which is 5376 bytes; a smaller size may lack some. The look-alikes only make sense with the
  // boundary xyz.
  std::string s;
  for (std::size_t i = 0; s.size() < size; ++i) {
    switch (i % 5) {
      case 0: s += "\r\n--xyzNot\r"; break;
      case 1: s += "\n--xy\r\n"; break;
      default: s += static_cast<char>(i * 7 % 256);
    }
  }
  // The last piece can run past the size asked for, so the surplus is cut off.
  s.resize(size);
  return s;
}

// Ends right after the envelope, without a line break: the break before the next delimiter belongs
// to that delimiter, and Part or the closing text brings it.
std::string RootPart(const std::string& envelope) {
  return "--xyz\r\nContent-Type: text/xml\r\nContent-ID: <env>\r\n\r\n" + envelope;
}

// Each header line passed in must end with its own CRLF, because the CRLF added here is the blank
// line that ends the header block. Nothing follows the content, so a test can leave the message
// without a closing delimiter.
std::string Part(const std::string& headers, const std::string& content) {
  return "\r\n--xyz\r\n" + headers + "\r\n" + content;
}

// The caller passes the whole Data element, since the cases differ in its href and in the text
// inside it.
std::string UploadOf(const std::string& data) {
  return Envelope(Operation("Upload", "<Arq>up.bin</Arq>" + data));
}

}  // namespace

// Each case uploads through an attachment, compares the stored file, then fetches it with a plain
// Download, so both directions are checked against the same expected bytes.
TEST(SoapCgiAttachment, UploadFromAnAttachment) {
  const std::string bytes = AwkwardBytes(300000);
  struct Case {
    const char* name;
    std::string body;
    std::string stored;  // the uploaded file's content
  };
  // In the Base64-encoded case the two sources differ on purpose: QUJD in the element decodes to
  // ABC and WFla in the part to XYZ, so the stored ABC proves the element was read. With an
  // unknown cid the element is empty, and so is the stored file, although a part with other
  // content was sent.
  const Case cases[] = {
      {"cid reference",
       RootPart(UploadOf("<Data href=\"cid:data1\"/>")) +
           Part("Content-Type: application/octet-stream\r\nContent-ID: <data1>\r\n", bytes) +
           "\r\n--xyz--\r\n",
       bytes},
      {"among other parts, no closing delimiter",
       RootPart(UploadOf("<Data href=\"cid:b\"/>")) + Part("Content-ID: <a>\r\n", "first") +
           Part("Content-ID: <b>\r\n", bytes) + Part("Content-ID: <c>\r\n", "third"),
       bytes},
      {"Content-Location of a part without Content-ID",
       RootPart(UploadOf("<Data href=\"http://x/d.bin\"/>")) +
           Part("Content-Location: http://x/d.bin\r\n", "located") + "\r\n--xyz--",
       "located"},
      {"binary transfer encoding, empty attachment",
       RootPart(UploadOf("<Data href=\"cid:e\"/>")) +
           Part("Content-ID: <e>\r\nContent-Transfer-Encoding: binary\r\n", "") + "\r\n--xyz--",
       ""},
      // What names no attachment whose bytes stand as sent is read from the element itself.
      {"Base64-encoded part", RootPart(UploadOf("<Data href=\"cid:q\">QUJD</Data>")) +
                                  Part("Content-ID: <q>\r\nContent-Transfer-Encoding: base64\r\n",
                                       "WFla") + "\r\n--xyz--",
       "ABC"},
      {"unknown cid", RootPart(UploadOf("<Data href=\"cid:nothing\"/>")) +
                          Part("Content-ID: <data1>\r\n", "x") + "\r\n--xyz--",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // New folders for each case: an up.bin or a temporary file left by an earlier case would
    // otherwise decide the result of a later one.
    TempDir tmp("norvo-soapcgi-tmp");
    TempDir work("norvo-soapcgi-work");
    SoapCall call;
    call.workingDirectory = work.Path();
    call.contentType = "multipart/related; type=\"text/xml\"; boundary=xyz";
    call.body = c.body;
    call.extraEnv = {{"TMPDIR", tmp.Path()}};
    const CgiAnswer a = Post(call);
    EXPECT_EQ(a.status, "200 OK");
    EXPECT_EQ(a.Header("Content-Type"), "text/xml");
    EXPECT_NE(a.body.find("UploadResponse"), std::string::npos) << a.body.substr(0, 400);
    // Compared inside EXPECT_TRUE so that a mismatch does not print 300000 binary bytes.
    EXPECT_TRUE(Slurp(work / "up.bin") == c.stored);
    EXPECT_TRUE(DirEmpty(tmp)) << "attachment files are removed when the request ends";

    // And back: the stored bytes are what a Download sends.
    SoapCall down;
    down.workingDirectory = work.Path();
    down.body = Envelope(Operation("Download", "<Arq>up.bin</Arq>"));
    const CgiAnswer d = Post(down);
    auto doc = ParseXml(d.body);
    // Find gives null when there is no return element and TextOf turns that into an empty string,
    // so in the cases with content a fault reply shows up as a mismatch.
    const std::vector<std::uint8_t> got = DecodeBase64(TextOf(Find(*doc->DocumentElement(), "return")));
    EXPECT_TRUE(std::string(got.begin(), got.end()) == c.stored);
  }
}

TEST(SoapCgiAttachment, FailedUploadFromAnAttachmentLeavesNoFile) {
  TempDir tmp("norvo-soapcgi-tmp");
  TempDir work("norvo-soapcgi-work");
  // A folder already bearing the target's name is what makes the Upload fail.
  std::filesystem::create_directory(work / "dir");
  SoapCall call;
  call.workingDirectory = work.Path();
  call.contentType = "multipart/related; boundary=xyz";
  // The target is a folder: the operation fails after the attachment was taken.
  call.body = RootPart(Envelope(Operation("Upload", "<Arq>dir</Arq><Data href=\"cid:d\"/>"))) +
              Part("Content-ID: <d>\r\n", AwkwardBytes(70000)) + "\r\n--xyz--";
  call.extraEnv = {{"TMPDIR", tmp.Path()}};
  const CgiAnswer a = Post(call);
  EXPECT_EQ(a.status, "200 OK");
  // The operation itself was reached, so its fault comes as plain text/xml and the attachment is
  // not repeated, unlike a call to an unknown method.
  EXPECT_EQ(a.Header("Content-Type"), "text/xml");
  EXPECT_NE(a.body.find("<faultcode>SOAP-ENV:Server</faultcode>"), std::string::npos) << a.body;
  EXPECT_TRUE(DirEmpty(tmp));
  EXPECT_TRUE(std::filesystem::is_directory(work / "dir"));
}

// Downloads is not a method of the interface, so the call fails before any operation and the reply
// carries the request's attachments back. The test rebuilds that reply with the library's own
// functions and expects the same bytes.
TEST(SoapCgiAttachment, LargeAttachmentRepeatedByAFaultReply) {
  const std::string big = AwkwardBytes(8 << 20);
  const std::vector<std::pair<std::string, std::string>> attachments = {
      {"Content-Type: application/octet-stream\r\nContent-ID: <big>\r\n", big},
      {"Content-ID: <small>\r\nContent-Transfer-Encoding: binary\r\nX-Extra: 1\r\n", "tail"},
  };
  TempDir tmp("norvo-soapcgi-tmp");
  SoapCall call;
  call.contentType = "multipart/related; boundary=xyz";
  call.body = RootPart(Envelope(Operation("Downloads", "<Arq>x</Arq>")));
  for (const auto& [headers, content] : attachments) call.body += Part(headers, content);
  call.body += "\r\n--xyz--\r\n";
  call.extraEnv = {{"TMPDIR", tmp.Path()}};
  const CgiAnswer a = Post(call);
  EXPECT_EQ(a.status, "200 OK");
  EXPECT_EQ(a.Header("MIME-Version"), "1.0");

  // The reply as it is built in memory around the fault envelope that came back.
  std::string envelope = a.body;
  // The split takes the attachments out and leaves only the root part's content in its first
  // argument, which is why envelope is a copy and the part count does not include the root.
  const std::vector<TMimePart> parts = SplitMultipartRequest(envelope, kMimeBoundary);
  ASSERT_EQ(parts.size(), attachments.size());
  ASSERT_NE(envelope.find("No method named 'Downloads'"), std::string::npos);
  // The line break the reply puts after the envelope comes back with it.
  ASSERT_EQ(envelope.substr(envelope.size() - 2), "\r\n");
  // WrapMultipartReply puts this line break after the envelope itself; left in, it would appear
  // twice and the rebuilt reply would not match.
  envelope.resize(envelope.size() - 2);
  std::vector<TReplyAttachment> repeated;
  std::string request = call.body;
  // The expected attachments come from splitting a copy of the request, not from the list above,
  // so their headers have the form the parser gives them.
  for (const TMimePart& part : SplitMultipartRequest(request, "xyz")) {
    TReplyAttachment r;
    r.headers = part.headers;
    r.contentType = part.Header("Content-Type");
    r.transferEncoding = part.Header("Content-Transfer-Encoding");
    r.content = part.content;
    repeated.push_back(std::move(r));
  }
  TResponseBody expected;
  expected.Append(std::move(envelope));
  WrapMultipartReply(expected, repeated);
  EXPECT_TRUE(a.body == expected.Text()) << "the reply differs from the one built in memory";
  // The comparison above would also hold if the parser damaged the content the same way on both
  // sides; this one goes back to the bytes that were sent.
  EXPECT_TRUE(parts[0].content == big);
  EXPECT_TRUE(DirEmpty(tmp));
}

TEST(SoapCgiAttachment, OddlyEndedPartsAreRepeatedAsReceived) {
  struct Case {
    const char* name;
    std::string parts;     // after the root part
    std::string repeated;  // the reply after the envelope's part
  };
  // Builds one repeated part as the reply should write it. The parts in these cases name no
  // content type, so application/binary is expected for each, and the length counts content only:
  // "AB\r\n" gives 4.
  auto repeat = [](const std::string& headers, const std::string& content) {
    return "\r\n--MIME_boundary\r\n" + headers + "Content-Length: " +
           std::to_string(content.size()) + "\r\nContent-Type: application/binary\r\n\r\n" + content;
  };
  // A line break belongs to the content unless a delimiter follows it: "AB\r\n" at the end of the
  // message keeps all 4 bytes, while "A\r\n--xyz" gives just A. In the last case "--xyzz" and
  // "-xyz" stay content, 15 bytes in all, but "--xyz" followed by a space still separates parts.
  const Case cases[] = {
      {"no closing delimiter", "\r\n--xyz\r\nContent-ID: <a>\r\n\r\nAB\r\n",
       repeat("Content-ID: <a>\r\n", "AB\r\n")},
      {"a part without headers ends the message",
       "\r\n--xyz\r\nContent-ID: <a>\r\n\r\nA\r\n--xyz\r\n\r\nignored\r\n--xyz\r\nContent-ID: <b>\r\n\r\nB",
       repeat("Content-ID: <a>\r\n", "A")},
      {"header block cut off", "\r\n--xyz\r\nContent-ID: <a>\r\nX:1", repeat("Content-ID: <a>\r\nX: 1\r\n", "")},
      {"delimiter look-alikes and bare line feeds",
       "\n--xyz\nContent-ID: <a>\n\nA\r\n--xyzz\n-xyz\n\n--xyz \nContent-ID: <b>\n\n\r\n--xyz--",
       repeat("Content-ID: <a>\r\n", "A\r\n--xyzz\n-xyz\n") + repeat("Content-ID: <b>\r\n", "")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tmp("norvo-soapcgi-tmp");
    SoapCall call;
    call.contentType = "multipart/related; boundary=xyz";
    call.body = RootPart(Envelope(Operation("Downloads", "<Arq>x</Arq>"))) + c.parts;
    call.extraEnv = {{"TMPDIR", tmp.Path()}};
    const CgiAnswer a = Post(call);
    EXPECT_EQ(a.status, "200 OK");
    const std::size_t end = a.body.find("</SOAP-ENV:Envelope>\r\n");
    // Must stop the test here: with npos the offset below would wrap round and compare an
    // unrelated piece of the body.
    ASSERT_NE(end, std::string::npos) << a.body;
    // 22 is the length of the search text, 20 for the end tag and 2 for its line break. The next
    // line break already belongs to the following delimiter.
    EXPECT_EQ(a.body.substr(end + 22), c.repeated + "\r\n--MIME_boundary--");
    EXPECT_TRUE(DirEmpty(tmp));
  }
}
