// CGI-level SOAP tests: runs the executable in a temporary working folder with SOAP
// requests and reads the envelopes it answers with.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "cgi/CgiRun.h"
#include "support/TempFolder.h"
#include "xml/XmlParser.h"

namespace norvo::soapcgi {

using namespace norvo::cgitest;

inline constexpr char kTransferAction[] = "urn:NorvoTransferIntf-INorvoTransfer";

using TempDir = norvo::TempFolder;
using norvo::Slurp;
using norvo::Spit;

// A request envelope with `body` inside the Body and an optional Header.
inline std::string Envelope(const std::string& body, const std::string& header = "") {
  // Both arguments are inserted as they are, without escaping, so callers must pass well-formed
  // XML. The prefixes declared here are available to it.
  std::string e =
      R"(<?xml version="1.0"?><SOAP-ENV:Envelope xmlns:SOAP-ENV="http://schemas.xmlsoap.org/soap/envelope/")"
      R"( xmlns:xsd="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance")"
      R"( xmlns:SOAP-ENC="http://schemas.xmlsoap.org/soap/encoding/">)";
  if (!header.empty()) e += "<SOAP-ENV:Header>" + header + "</SOAP-ENV:Header>";
  return e + "<SOAP-ENV:Body>" + body + "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

// The namespace is declared on the element itself, so the result can stand in any envelope. The
// parameters are raw XML.
inline std::string Operation(const std::string& name, const std::string& params) {
  return "<NS1:" + name + " xmlns:NS1=\"urn:NorvoTransferIntf-INorvoTransfer\">" + params +
         "</NS1:" + name + ">";
}

struct SoapCall {
  std::string path = "/soap/INorvoTransfer";
  std::string action;  // HTTP_SOAPACTION; empty: not sent
  std::string contentType = "text/xml";
  std::string body;
  std::string workingDirectory;
  CgiEnv extraEnv;
};

// Checks what every answer must meet, whatever its status: exit code 0, nothing on standard error,
// proper framing and a Content-Length equal to the body's size. These checks do not stop the test,
// so the answer is returned even after a failure. A call expected to write to standard error
// cannot go through here.
inline CgiAnswer Post(const SoapCall& call, CgiResult* raw = nullptr) {
  CgiEnv extra = {{"CONTENT_LENGTH", std::to_string(call.body.size())},
                  {"CONTENT_TYPE", call.contentType},
                  {"HTTP_SOAPACTION", call.action}};
  for (const auto& e : call.extraEnv) extra.push_back(e);
  CgiOptions options;
  options.workingDirectory = call.workingDirectory;
  CgiResult r = RunCgi(CgiRequestEnv("POST", call.path, extra), call.body, options);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, "");
  CgiAnswer a = ParseCgiOutput(r.out);
  EXPECT_TRUE(a.framed) << r.out.substr(0, 300);
  EXPECT_EQ(a.Header("Content-Length"), std::to_string(a.body.size()));
  // Moved out last, because the checks and the parsing above still need it.
  if (raw) *raw = std::move(r);
  return a;
}

// The first element named `localName` anywhere under `e`, depth first.
inline const XmlElement* Find(const XmlElement& e, const std::string& localName) {
  // The element itself is tested before its children, and the namespace prefix is ignored.
  if (e.LocalName() == localName) return &e;
  for (const XmlElement* c : e.ChildElements())
    if (const XmlElement* f = Find(*c, localName)) return f;
  return nullptr;
}

// Joins only the direct text children: <a>x<b>y</b>z</a> gives xz. Null gives an empty string, so
// the result of Find can be passed in unchecked.
inline std::string TextOf(const XmlElement* e) {
  std::string s;
  if (!e) return s;
  for (const auto& c : e->Children())
    if (const XmlTextNode* t = c->AsTextNode()) s += t->Data();
  return s;
}

}  // namespace norvo::soapcgi
