// Standard input and output in binary mode: a body with CR, CR LF and byte 0x1A (the end of
// a text-mode file) arrives whole, and an answer's line breaks are written as they are,
// never "\n" turned into "\r\n".
#include "windows/WindowsCgi.h"

using namespace norvo::wintest;

TEST(WindowsBinaryStreams, BodyWithCarriageReturnsAndEndOfFileByteArrivesWhole) {
  TempDir dir("norvo-win-binary");
  const std::string bytes("a\rb\r\nc\x1a" "d\n\x1a\x1a\r", 12);
  // The envelope itself with CR LF between its elements: a text-mode read would see fewer
  // bytes than CONTENT_LENGTH says.
  SoapCall call = UploadCall(dir / "sent.bin", bytes);
  for (size_t at = call.body.find("><"); at != std::string::npos; at = call.body.find("><", at + 3))
    call.body.replace(at, 2, ">\r\n<");
  const CgiAnswer up = Post(call);
  EXPECT_EQ(FaultText(up), "") << up.body;
  EXPECT_EQ(Slurp(dir / "sent.bin"), bytes);
}

TEST(WindowsBinaryStreams, AttachmentEchoKeepsEveryByte) {
  TempDir tmp("norvo-win-binary-tmp");
  const std::string attachment("A\r\n\x1a" "B\n", 6);
  SoapCall call;
  call.contentType = "multipart/related; type=\"text/xml\"; boundary=xyz";
  call.body = "--xyz\r\nContent-Type: text/xml\r\nContent-ID: <env>\r\n\r\n" +
              Envelope(Operation("Downloads", "<Arq>x</Arq>")) +
              "\r\n--xyz\r\nContent-Type: application/octet-stream\r\nContent-ID: <att1>\r\n\r\n" +
              attachment + "\r\n--xyz--\r\n";
  call.extraEnv = {{"TMP", tmp.Path()}, {"TEMP", tmp.Path()}};
  const CgiAnswer a = Post(call);
  const std::string tail = "\r\nContent-Type: application/octet-stream\r\n\r\n" + attachment +
                           "\r\n--MIME_boundary--";
  ASSERT_GE(a.body.size(), tail.size());
  EXPECT_EQ(a.body.substr(a.body.size() - tail.size()), tail);
  EXPECT_EQ(a.body.find("\r\r\n"), std::string::npos);
}

TEST(WindowsBinaryStreams, PagesKeepTheirLineBreaks) {
  CgiResult raw;
  const CgiResult r = RunCgi(CgiRequestEnv("GET", "/wsdl/INorvoTransfer"), "");
  EXPECT_EQ(r.exitCode, 0);
  const CgiAnswer a = ParseCgiOutput(r.out);
  ASSERT_TRUE(a.framed) << r.out.substr(0, 300);
  EXPECT_EQ(a.Header("Content-Length"), std::to_string(a.body.size()));
  EXPECT_EQ(r.out.find("\r\r\n"), std::string::npos);
}
