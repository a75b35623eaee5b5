// One hostile exchange with the executable: the request as a client may send it, the answer
// the service owes it, and the check that the program gave exactly that answer, stayed
// within its ceilings and let nothing out that it should not.
#pragma once

#include <gtest/gtest.h>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>

#include "hostile/BoundedCgi.h"
#include "support/TempFolder.h"
#include "xml/XmlParser.h"

namespace norvo::hostile {

using TempDir = norvo::TempFolder;
using norvo::Slurp;
using norvo::Spit;

// Where a case runs: the program's working folder, which holds "d.bin" ("abc") to
// download and a file whose content must never reach a client, and its temporary folder.
struct Workspace {
  TempDir work{"norvo-hostile-work"};
  TempDir tmp{"norvo-hostile-tmp"};
  // Unique per run, and not part of any path.
  std::string marker = "NEVER-SENT-" + std::to_string(getpid()) + "-" + std::to_string(rand());
  std::string secretPath = work / "secret.txt";

  Workspace() {
    Spit(work / "d.bin", "abc");
    Spit(secretPath, marker + "\n");
  }
};

struct Request {
  std::string body;
  std::string contentType = "text/xml";
  std::optional<std::string> contentLength;  // the body's size when not given
  std::string action;                        // HTTP_SOAPACTION; not sent when empty
  std::string path = "/soap/INorvoTransfer";
};

enum class Reply {
  Fault,         // the converter's fault envelope, status 200, text/xml
  MimeFault,     // the same as the root part of a multipart reply
  Fallback,      // the fixed fallback fault, status 500, text/xml
  MimeFallback,  // the same in its fixed multipart text
  Response,      // an ordinary response envelope, status 200, text/xml
  ServerError,   // the host's own error answer when handling failed altogether
};

struct Expect {
  Reply reply;
  std::string message;  // fault string of the fault kinds
  // For a Response: checks the Body element; the workspace shows what was written.
  std::function<void(const XmlElement& body, const Workspace&)> check;
};

struct Exchange {
  Request request;
  Expect expect;
  Ceilings ceilings = {};
};

inline constexpr char kRootPart[] = "http://www.norvotransfer.net/rootpart.xml";

inline std::string MultipartReplyType() {
  return std::string("multipart/related; boundary=MIME_boundary; start=\"<") + kRootPart + ">\"";
}

// The fallback fault for a message, as the service's fixed text writes it.
inline std::string FallbackText(const std::string& message) {
  std::string escaped;
  for (char c : message) {
    if (c == '&')
      escaped += "&amp;";
    else if (c == '<')
      escaped += "&lt;";
    else if (c == '>')
      escaped += "&gt;";
    else
      escaped += c;
  }
  return "<?xml version=\"1.0\" encoding='UTF-8'?> <SOAP-ENV:Envelope "
         "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" ><SOAP-ENV:Body> "
         "<SOAP-ENV:Fault> <faultcode>SOAP-ENV:Server</faultcode><faultstring>" +
         escaped + "</faultstring></SOAP-ENV:Fault></SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

inline std::string TextOf(const XmlElement& e) {
  std::string s;
  for (const auto& c : e.Children())
    if (const XmlTextNode* t = c->AsTextNode()) s += t->Data();
  return s;
}

inline const XmlElement* FindDescendant(const XmlElement& e, std::string_view localName) {
  if (e.LocalName() == localName) return &e;
  for (const XmlElement* c : e.ChildElements())
    if (const XmlElement* f = FindDescendant(*c, localName)) return f;
  return nullptr;
}

namespace detail {

inline std::string SignalName(int sig) {
#ifdef _WIN32
  return std::to_string(sig);  // no signals there: never called with one
#else
  const char* s = strsignal(sig);
  return std::to_string(sig) + " (" + (s ? s : "?") + ")";
#endif
}

// The Body of a well-formed SOAP 1.1 envelope, or a failure.
inline const XmlElement* EnvelopeBody(const XmlDocument& doc) {
  const XmlElement* envelope = doc.DocumentElement();
  EXPECT_TRUE(envelope && envelope->LocalName() == "Envelope" &&
              envelope->NamespaceURI() == "http://schemas.xmlsoap.org/soap/envelope/");
  if (!envelope) return nullptr;
  for (const XmlElement* c : envelope->ChildElements())
    if (c->LocalName() == "Body") return c;
  ADD_FAILURE() << "no Body";
  return nullptr;
}

inline void CheckFaultEnvelope(const std::string& envelope, const std::string& message) {
  std::unique_ptr<XmlDocument> doc;
  try {
    doc = ParseXml(envelope);
  } catch (const std::exception& e) {
    FAIL() << "fault is not well-formed: " << e.what() << "\n" << envelope.substr(0, 400);
  }
  const XmlElement* body = EnvelopeBody(*doc);
  ASSERT_TRUE(body);
  const XmlElement* fault = body->FirstChildElement();
  ASSERT_TRUE(fault && fault->LocalName() == "Fault") << envelope.substr(0, 400);
  const std::vector<XmlElement*> parts = fault->ChildElements();
  ASSERT_EQ(parts.size(), 3u) << "faultactor, faultcode, faultstring and no detail";
  EXPECT_EQ(parts[0]->QualifiedName(), "faultactor");
  EXPECT_EQ(parts[0]->ChildCount(), 0u);
  EXPECT_EQ(parts[1]->QualifiedName(), "faultcode");
  EXPECT_EQ(TextOf(*parts[1]), "SOAP-ENV:Server");
  EXPECT_EQ(parts[2]->QualifiedName(), "faultstring");
  const std::string got = TextOf(*parts[2]);
  if (got.size() > 2000 || message.size() > 2000) {
    // Long messages: compare without flooding the log.
    EXPECT_EQ(got.size(), message.size());
    EXPECT_TRUE(got == message) << "fault string differs; starts with " << got.substr(0, 200);
  } else {
    EXPECT_EQ(got, message);
  }
}

inline std::string MimeRootHead(std::size_t envelopeSize) {
  return std::string("Content-Type: text/xml\r\nContent-ID: <") + kRootPart +
         ">\r\nContent-Location: " + kRootPart + "\r\nContent-Length: " +
         std::to_string(envelopeSize) + "\r\n\r\n";
}

}  // namespace detail

// The host's answer to an exception that escaped request handling: a status line with the
// message, two headers and a page naming the exception class.
inline std::string ServerErrorText(const std::string& className, const std::string& message) {
  const std::string page = "<html><title>Internal Server Error 500</title>\r\n"
                           "<h1>Internal Server Error 500</h1><hr>\r\n"
                           "Exception: " + className + "<br>\r\nMessage: " + message +
                           "<br></html>\r\n";
  return "Status: 500 " + message + "\r\nContent-Type: text/html\r\nContent-Length: " +
         std::to_string(page.size()) + "\r\n\r\n" + page;
}

// Runs the request in the workspace and checks the answer against `expect`.
inline void RunAndCheck(const Request& request, const Expect& expect, const Workspace& ws,
                        const Ceilings& ceilings = {}) {
  using namespace cgitest;
  CgiEnv extra = {
      {"CONTENT_LENGTH", request.contentLength.value_or(std::to_string(request.body.size()))},
      {"CONTENT_TYPE", request.contentType},
      {"HTTP_SOAPACTION", request.action},
      {kTemporaryFolderVariable, ws.tmp.Path()}};
  const CgiResult r =
      RunBounded(CgiRequestEnv("POST", request.path, extra), request.body, ws.work.Path(),
                 ceilings);

  // Within its ceilings, a normal end, nothing on standard error (sanitizer reports go
  // there).
  ASSERT_FALSE(r.timedOut) << "the program hung";
  ASSERT_EQ(r.termSignal, 0) << "ended by signal " << detail::SignalName(r.termSignal)
                             << "\n" << r.err.substr(0, 4000);
  ASSERT_EQ(r.exitCode, 0) << r.err.substr(0, 4000);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out.find(ws.marker), std::string::npos) << "a local file's content was sent";
  EXPECT_TRUE(std::filesystem::is_empty(ws.tmp.Path())) << "temporary files left behind";

  if (expect.reply == Reply::ServerError) {
    EXPECT_EQ(r.out, ServerErrorText("EOutOfMemory", expect.message));
    return;
  }
  const CgiAnswer a = ParseCgiOutput(r.out);
  ASSERT_TRUE(a.framed) << r.out.substr(0, 400);
  const bool failed = expect.reply == Reply::Fallback || expect.reply == Reply::MimeFallback;
  EXPECT_EQ(a.status, failed ? "500 Internal Server Error" : "200 OK");
  const bool mime = expect.reply == Reply::MimeFault || expect.reply == Reply::MimeFallback;
  std::vector<std::pair<std::string, std::string>> headers;
  if (mime) {
    headers = {{"MIME-Version", "1.0"}, {"Content-Type", MultipartReplyType()}};
  } else {
    headers = {{"Content-Type", "text/xml"}};
  }
  headers.emplace_back("Content-Length", std::to_string(a.body.size()));
  headers.emplace_back("Content", "");
  EXPECT_EQ(a.headers, headers);

  switch (expect.reply) {
    case Reply::Fault:
      detail::CheckFaultEnvelope(a.body, expect.message);
      break;
    case Reply::MimeFault: {
      // Root part head, the envelope, and the closing delimiter; no attachments here.
      const std::string start = "\r\n--MIME_boundary\r\n";
      const std::string end = "\r\n\r\n--MIME_boundary--";
      ASSERT_EQ(a.body.compare(0, start.size(), start), 0) << a.body.substr(0, 300);
      const std::size_t headEnd = a.body.find("\r\n\r\n", start.size());
      ASSERT_NE(headEnd, std::string::npos);
      ASSERT_GE(a.body.size(), headEnd + 4 + end.size());
      const std::string envelope =
          a.body.substr(headEnd + 4, a.body.size() - headEnd - 4 - end.size());
      EXPECT_EQ(a.body.substr(start.size(), headEnd + 4 - start.size()),
                detail::MimeRootHead(envelope.size()));
      EXPECT_EQ(a.body.substr(a.body.size() - end.size()), end);
      detail::CheckFaultEnvelope(envelope, expect.message);
      break;
    }
    case Reply::Fallback:
      EXPECT_EQ(a.body, FallbackText(expect.message));
      break;
    case Reply::MimeFallback: {
      const std::string fault = FallbackText(expect.message);
      EXPECT_EQ(a.body, "--MIME_boundary\r\n" + detail::MimeRootHead(fault.size()) + fault +
                            "\r\n\r\n--MIME_boundary--");
      break;
    }
    case Reply::Response: {
      std::unique_ptr<XmlDocument> doc;
      try {
        doc = ParseXml(a.body);
      } catch (const std::exception& e) {
        FAIL() << "response is not well-formed: " << e.what();
      }
      const XmlElement* body = detail::EnvelopeBody(*doc);
      ASSERT_TRUE(body);
      const XmlElement* first = body->FirstChildElement();
      ASSERT_TRUE(first) << a.body.substr(0, 600);
      ASSERT_NE(first->LocalName(), "Fault") << a.body.substr(0, 2000);
      if (expect.check) expect.check(*body, ws);
      break;
    }
    case Reply::ServerError:
      break;  // compared whole above
  }
}

}  // namespace norvo::hostile
