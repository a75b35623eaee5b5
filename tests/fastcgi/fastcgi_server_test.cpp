// The program as a FastCGI server, one process serving many requests in a row: every
// answer is the CGI program's answer byte for byte, nothing of one request survives into
// the next (administration file, temporary files, memory), and requests that break off or
// hurt the process leave it serving the following one correctly.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "cgi/CgiRun.h"
#include "support/TempFolder.h"

using namespace norvo;
using namespace norvo::cgitest;

namespace {

constexpr char kAction[] = "urn:NorvoTransferIntf-INorvoTransfer#";

std::string Envelope(const std::string& body) {
  return R"(<?xml version="1.0"?><SOAP-ENV:Envelope xmlns:SOAP-ENV="http://schemas.xmlsoap.org/soap/envelope/")"
         R"( xmlns:xsd="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">)"
         "<SOAP-ENV:Body>" + body + "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

std::string Call(const std::string& operation, const std::string& params) {
  return Envelope("<NS1:" + operation + " xmlns:NS1=\"urn:NorvoTransferIntf-INorvoTransfer\">" +
                  params + "</NS1:" + operation + ">");
}

std::string Base64(const std::string& bytes) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                       (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += {kDigits[v >> 18], kDigits[(v >> 12) & 63], kDigits[(v >> 6) & 63], kDigits[v & 63]};
  }
  if (i < bytes.size()) {
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                       (i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) << 8 : 0);
    out += {kDigits[v >> 18], kDigits[(v >> 12) & 63],
            i + 1 < bytes.size() ? kDigits[(v >> 6) & 63] : '=', '='};
  }
  return out;
}

// Bytes that differ from one position to the next, so a piece out of place shows.
std::string Pattern(size_t size) {
  std::string s(size, '\0');
  for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return s;
}

struct Req {
  std::string name;
  std::string method = "POST";
  std::string path = "/soap/INorvoTransfer";
  std::string action;  // operation name, or a whole SOAPAction when it contains ':'
  std::string contentType = "text/xml";
  std::string body;
};

CgiEnv EnvOf(const Req& r) {
  CgiEnv extra;
  if (r.method == "POST") {
    extra = {{"CONTENT_LENGTH", std::to_string(r.body.size())},
             {"CONTENT_TYPE", r.contentType},
             {"HTTP_SOAPACTION", r.action.find(':') == std::string::npos && !r.action.empty()
                                     ? std::string("\"") + kAction + r.action + "\""
                                     : r.action}};
  }
  return CgiRequestEnv(r.method, r.path, extra);
}

std::string Multipart(const std::string& envelope, const std::string& attachment) {
  return "--xyz\r\nContent-Type: text/xml\r\nContent-ID: <env>\r\n\r\n" + envelope +
         "\r\n--xyz\r\nContent-Type: application/octet-stream\r\nContent-ID: <att1>\r\n\r\n" +
         attachment + "\r\n--xyz--\r\n";
}

// Every kind of answer: pages, documents, results, faults, the binding failure, multipart.
std::vector<Req> MixedRequests() {
  return {
      {"service page", "GET", "/", "", "", ""},
      {"wsdl list", "GET", "/wsdl", "", "", ""},
      {"wsdl", "GET", "/wsdl/INorvoTransfer", "", "", ""},
      {"wsil", "GET", "/inspection.wsil", "", "", ""},
      {"query error", "GET", "/?a=%4", "", "", ""},
      {"listing", "POST", "/soap/INorvoTransfer", "AvailableFiles", "text/xml",
       Call("AvailableFiles", "<Folder>listed/</Folder>")},
      {"small download", "POST", "/soap/INorvoTransfer", "Download", "text/xml",
       Call("Download", "<Arq>small.bin</Arq>")},
      {"missing file", "POST", "/soap/INorvoTransfer", "Download", "text/xml",
       Call("Download", "<Arq>missing.bin</Arq>")},
      {"binding failure", "POST", "/soap", "urn:nothing#X", "text/xml",
       Call("Download", "<Arq>small.bin</Arq>")},
      {"malformed envelope", "POST", "/soap/INorvoTransfer", "Download", "text/xml", "<a"},
      {"upload", "POST", "/soap/INorvoTransfer", "Upload", "text/xml",
       Call("Upload", "<Arq>up.bin</Arq><Data>" + Base64(Pattern(3000)) + "</Data>")},
      {"multipart", "POST", "/soap/INorvoTransfer", "Downloads",
       "multipart/related; type=\"text/xml\"; boundary=xyz",
       Multipart(Call("Downloads", "<Arq>x</Arq>"), "ATTACHED\x01")},
  };
}

constexpr char kPublisherNs[] = "http://www.norvotransfer.net/namespaces/Types";

std::string PublisherCall(const std::string& operation, const std::string& params) {
  return Envelope("<NS1:" + operation + " xmlns:NS1=\"" + kPublisherNs + "\">" + params +
                  "</NS1:" + operation + ">");
}

// One request of every kind of answer the program gives: each page and document, every
// result, every fault (those that register a type on the spot among them), the fallback
// faults, multipart replies, and parses that leave marks in an XML parser.
std::vector<Req> EveryKindOfAnswer() {
  const auto get = [](std::string name, std::string path) {
    return Req{std::move(name), "GET", std::move(path), "", "", ""};
  };
  const auto publisher = [](std::string name, std::string body) {
    return Req{std::move(name), "POST", "/soap/IWSDLPublish", "", "text/xml", std::move(body)};
  };
  const auto transfer = [](std::string name, std::string action, std::string body) {
    return Req{std::move(name), "POST", "/soap/INorvoTransfer", std::move(action), "text/xml",
               std::move(body)};
  };
  std::string manyNames;
  for (int i = 0; i < 3000; ++i)
    manyNames += "<n" + std::to_string(i) + " xmlns:p" + std::to_string(i) + "=\"urn:p" +
                 std::to_string(i) + "\" p" + std::to_string(i) + ":a=\"1\"/>";
  // A header entry nobody handles: the fault names the exception class ERemotableException.
  std::string mustUnderstand = Call("Download", "<Arq>small.bin</Arq>");
  mustUnderstand.insert(mustUnderstand.find("<SOAP-ENV:Body>"),
                        "<SOAP-ENV:Header><h:Ticket xmlns:h=\"urn:h\" SOAP-ENV:mustUnderstand=\"1\">"
                        "t</h:Ticket></SOAP-ENV:Header>");
  return {
      get("service page", "/"),
      get("types page", "/?types=1"),
      get("interface page", "/?intf=INorvoTransfer"),
      get("soap path read", "/soap/INorvoTransfer"),
      get("wsdl list", "/wsdl"),
      get("transfer wsdl", "/wsdl/INorvoTransfer"),
      get("publisher wsdl", "/wsdl/IWSDLPublish"),
      get("inquiry wsdl", "/wsdl/inquiresoap"),
      get("unknown wsdl", "/wsdl/IUnknownThing"),
      get("forbidden", "/wsdl/admin"),
      get("empty answer", "/wsdlx"),
      get("wsil", "/inspection.wsil"),
      get("application error", "/?a=%4"),
      transfer("listing", "AvailableFiles", Call("AvailableFiles", "<Folder>listed/</Folder>")),
      transfer("empty listing", "AvailableFiles", Call("AvailableFiles", "<Folder>nowhere/</Folder>")),
      transfer("download", "Download", Call("Download", "<Arq>small.bin</Arq>")),
      transfer("upload", "Upload",
               Call("Upload", "<Arq>up.bin</Arq><Data>" + Base64(Pattern(300)) + "</Data>")),
      transfer("missing file", "Download", Call("Download", "<Arq>missing.bin</Arq>")),
      transfer("upload fault", "Upload", Call("Upload", "<Arq>nodir/x.bin</Arq><Data>AA==</Data>")),
      transfer("must understand", "Download", mustUnderstand),
      transfer("unknown operation", "Download", Call("Unknown", "<Arq>x</Arq>")),
      transfer("bad value", "Upload", Call("Upload", "<Arq>up.bin</Arq><Data>!!</Data>")),
      transfer("not soap", "Download", "<Envelope><Body/></Envelope>"),
      transfer("malformed", "Download", "<a"),
      transfer("latin-1 declared", "Download",
               "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" +
                   Call("Download", "<Arq>caf\xE9.bin</Arq>").substr(21)),
      transfer("many names", "Download", Envelope(manyNames)),
      {"binding failure", "POST", "/soap", "urn:nothing#X", "text/xml",
       Call("Download", "<Arq>small.bin</Arq>")},
      {"no implementing class", "POST", "/soap/InquireSoap", "", "text/xml",
       Call("Download", "<Arq>small.bin</Arq>")},
      {"multipart", "POST", "/soap/INorvoTransfer", "Download",
       "multipart/related; type=\"text/xml\"; boundary=xyz",
       Multipart(Call("Download", "<Arq>small.bin</Arq>"), "ATTACHED\x01")},
      {"multipart binding failure", "POST", "/soap", "urn:nothing#X",
       "multipart/related; type=\"text/xml\"; boundary=xyz",
       Multipart(Call("Download", "<Arq>small.bin</Arq>"), "ATTACHED\x01")},
      publisher("port types", PublisherCall("GetPortTypeList", "")),
      publisher("type systems", PublisherCall("GetTypeSystemsList", "")),
      publisher("schema of the fault's namespace",
                PublisherCall("GetXSDForTypeSystem", "<TypeSystem>urn:InvokeRegistry</TypeSystem>")),
      publisher("wsdl over soap",
                PublisherCall("GetWSDLForPortType", "<PortType>INorvoTransfer</PortType>")),
  };
}

// An order of the nodes 0..n-1 in which every ordered pair (a, b), a = b included, follows
// one another exactly once: an Euler circuit of the complete graph with loops, n * n + 1
// long.
std::vector<size_t> EveryPairInOneRow(size_t n) {
  std::vector<size_t> next(n, 0), stack{0}, row;
  while (!stack.empty()) {
    const size_t v = stack.back();
    if (next[v] < n) {
      stack.push_back(next[v]++);
    } else {
      row.push_back(v);
      stack.pop_back();
    }
  }
  std::reverse(row.begin(), row.end());
  return row;
}

class FastCgiServer : public ::testing::Test {
protected:
  void SetUp() override {
    std::filesystem::create_directory(work_ / "listed");
    for (int i = 0; i < 5; ++i) Spit(work_ / ("listed/f" + std::to_string(i) + ".txt"), "x");
    Spit(work_ / "small.bin", Pattern(1000));
    options_.workingDirectory = work_.Path();
  }

  CgiEnv ProcessEnv() const { return {{"TMPDIR", tmp_.Path()}, {"TZ", "UTC"}}; }

  // The CGI program's answer to the same request, in the same folder.
  std::string CgiAnswerTo(const Req& r) {
    CgiEnv env = EnvOf(r);
    for (const auto& v : ProcessEnv()) env.push_back(v);
    const CgiResult c = RunCgi(env, r.body, options_);
    EXPECT_EQ(c.exitCode, 0) << r.name;
    return c.out;
  }

  void ExpectServedLikeCgi(FastCgiProcess& server, const Req& r) {
    const std::string expected = CgiAnswerTo(r);
    const CgiResult f = server.Request(EnvOf(r), r.body);
    EXPECT_EQ(f.err, "") << r.name;
    EXPECT_TRUE(f.out == expected) << r.name << ": FastCGI answer differs; starts with\n"
                                   << f.out.substr(0, 400) << "\nCGI:\n" << expected.substr(0, 400);
  }

  bool TempEmpty() const { return std::filesystem::is_empty(tmp_.Path()); }

  TempFolder work_{"norvo-fcgi-work"};
  TempFolder tmp_{"norvo-fcgi-tmp"};
  CgiOptions options_;
};

TEST_F(FastCgiServer, AnswersInARowAsTheCgiProgramDoes) {
  FastCgiProcess server(options_, ProcessEnv());
  // Twice through the table on one process: the second round sees no trace of the first.
  for (int round = 0; round < 2; ++round)
    for (const Req& r : MixedRequests()) {
      SCOPED_TRACE("round " + std::to_string(round));
      ExpectServedLikeCgi(server, r);
      EXPECT_TRUE(TempEmpty()) << r.name << ": temporary files left behind";
    }
  EXPECT_EQ(server.Stop(), 0);
  EXPECT_EQ(server.TakeProcessOutput(), "");
  EXPECT_EQ(server.TakeProcessErrors(), "");
}

TEST_F(FastCgiServer, LargeTransfersMatchTheCgiProgram) {
  const std::string big = Pattern((8 << 20) + 123);
  Spit(work_ / "big.bin", big);
  FastCgiProcess server(options_, ProcessEnv());
  ExpectServedLikeCgi(server, {"large download", "POST", "/soap/INorvoTransfer", "Download",
                               "text/xml", Call("Download", "<Arq>big.bin</Arq>")});
  const Req upload{"large upload", "POST", "/soap/INorvoTransfer", "Upload", "text/xml",
                   Call("Upload", "<Arq>copy.bin</Arq><Data>" + Base64(big) + "</Data>")};
  const CgiResult f = server.Request(EnvOf(upload), upload.body);
  EXPECT_EQ(f.out, CgiAnswerTo(upload));
  EXPECT_TRUE(Slurp(work_ / "copy.bin") == big);
  EXPECT_TRUE(TempEmpty());
}

// Each step hurts or abandons a request; the request after it must be answered as the
// CGI program answers it, by the same process.
TEST_F(FastCgiServer, NextRequestIsServedAfterEachMishap) {
  Spit(work_ / "big.bin", Pattern(32 << 20));
  CgiOptions bounded = options_;
  // A ceiling low enough for a request to run out of memory, high enough for normal ones.
  bounded.limits.addressSpace = rlim_t{256} << 20;
  bounded.limits.noCoreFiles = true;
  FastCgiProcess server(bounded, ProcessEnv());
  const Req next{"small download", "POST", "/soap/INorvoTransfer", "Download", "text/xml",
                 Call("Download", "<Arq>small.bin</Arq>")};
  const std::string uploadBody =
      Call("Upload", "<Arq>cut.bin</Arq><Data>" + Base64(Pattern(12 << 20)) + "</Data>");
  std::string deep;
  for (int i = 0; i < 200000; ++i) deep += "<a>";

  struct Mishap {
    const char* name;
    std::function<void()> run;
  };
  const Mishap mishaps[] = {
      {"client leaves during a large download",
       [&] {
         const Req r{"", "POST", "/soap/INorvoTransfer", "Download", "text/xml",
                     Call("Download", "<Arq>big.bin</Arq>")};
         server.Request(EnvOf(r), r.body, {.afterOutputBytes = 256 << 10});
       }},
      {"client leaves during a large upload",
       [&] {
         const Req r{"", "POST", "/soap/INorvoTransfer", "Upload", "text/xml", uploadBody};
         server.Request(EnvOf(r), r.body, {.afterInputBytes = 1 << 20});
         EXPECT_FALSE(std::filesystem::exists(work_ / "cut.bin"));
       }},
      {"deeply nested request",
       [&] {
         const Req r{"", "POST", "/soap/INorvoTransfer", "Download", "text/xml", Envelope(deep)};
         const CgiResult f = server.Request(EnvOf(r), r.body);
         EXPECT_NE(f.out.find("SOAP-ENV:Server"), std::string::npos) << f.out.substr(0, 300);
       }},
      {"request that runs out of memory",
       [&] {
         if (kUnderAsan) return;  // the sanitizer ends the process at its own ceiling
         std::string many;
         for (int i = 0; i < (10 << 20); ++i) many += "<a/>";
         const Req r{"", "POST", "/soap/INorvoTransfer", "Download", "text/xml",
                     Call("Download", "<Arq>" + many + "</Arq>")};
         const CgiResult f = server.Request(EnvOf(r), r.body);
         EXPECT_NE(f.out.find("Out of memory"), std::string::npos) << f.out.substr(0, 300);
       }},
      {"attachment request cut short",
       [&] {
         const Req r{"", "POST", "/soap/INorvoTransfer", "Download",
                     "multipart/related; type=\"text/xml\"; boundary=xyz",
                     Multipart(Call("Download", "<Arq>small.bin</Arq>"), Pattern(4 << 20))};
         server.Request(EnvOf(r), r.body, {.afterInputBytes = 2 << 20});
       }},
  };
  for (const Mishap& m : mishaps) {
    SCOPED_TRACE(m.name);
    m.run();
    ASSERT_TRUE(server.Running());
    ExpectServedLikeCgi(server, next);
    EXPECT_TRUE(TempEmpty()) << "temporary files left behind";
  }
  EXPECT_EQ(server.Stop(), 0);
}

// Envelopes that leave marks in an XML parser: a declared encoding, namespace bindings a
// later request might lean on, names never seen before, a parse cut off by an error or a
// refusal, and a document large enough that its parser is not kept. Served in one process
// forwards and backwards, each one follows every kind of the others and must still be
// answered as a fresh process answers it.
TEST_F(FastCgiServer, NothingOfOneParseShowsInTheNext) {
  const std::string latin1Name = "caf\xE9.bin";
  Spit(work_ / "caf\xC3\xA9.bin", "latin");
  std::string manyNames;
  for (int i = 0; i < 3000; ++i)
    manyNames += "<n" + std::to_string(i) + " xmlns:p" + std::to_string(i) + "=\"urn:p" +
                 std::to_string(i) + "\" p" + std::to_string(i) + ":a=\"1\"/>";
  const auto download = [](std::string name, std::string body) {
    return Req{std::move(name), "POST", "/soap/INorvoTransfer", "Download", "text/xml",
               std::move(body)};
  };
  const std::string bodyOpen = "<SOAP-ENV:Body><NS1:Download xmlns:NS1=\"urn:NorvoTransferIntf-INorvoTransfer\">";
  const std::string bodyClose = "</NS1:Download></SOAP-ENV:Body></SOAP-ENV:Envelope>";
  const std::vector<Req> requests = {
      download("latin-1 declared",
               "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" +
                   Call("Download", "<Arq>" + latin1Name + "</Arq>").substr(21)),
      download("same bytes undeclared", Call("Download", "<Arq>" + latin1Name + "</Arq>")),
      download("unknown encoding", "<?xml version=\"1.0\" encoding=\"EBCDIC-X\"?><a/>"),
      download("prefix declared",
               Call("Download", "<Arq xmlns:q=\"urn:q\" q:extra=\"1\">small.bin</Arq>")),
      download("prefix undeclared", Call("Download", "<Arq q:extra=\"1\">small.bin</Arq>")),
      download("default namespace on the envelope",
               "<SOAP-ENV:Envelope xmlns=\"urn:elsewhere\" "
               "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\">" +
                   bodyOpen + "<Arq>small.bin</Arq>" + bodyClose),
      download("no default namespace",
               "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\">" +
                   bodyOpen + "<Arq>small.bin</Arq>" + bodyClose),
      download("envelope prefix undeclared", "<SOAP-ENV:Envelope>" + bodyOpen + bodyClose),
      download("cut off mid-tag", Call("Download", "<Arq>small.bin</Arq>").substr(0, 150)),
      download("mismatched tag", Call("Download", "<Arq>small.bin</Arg>")),
      download("document type refused",
               "<!DOCTYPE x [<!ENTITY e \"small.bin\">]>" +
                   Call("Download", "<Arq>&e;</Arq>")),
      download("utf-16", std::string("\xFF\xFE<\0a\0/\0>\0", 10)),
      download("many names", Envelope(manyNames)),
      download("plain", Call("Download", "<Arq>small.bin</Arq>")),
  };
  FastCgiProcess server(options_, ProcessEnv());
  for (const Req& r : requests) ExpectServedLikeCgi(server, r);
  for (auto r = requests.rbegin(); r != requests.rend(); ++r) ExpectServedLikeCgi(server, *r);
  EXPECT_EQ(server.Stop(), 0);
}

// Every kind of answer after every kind of answer and fault, in both orders, on one
// process: each is the CGI program's answer byte for byte. A fault that names an
// exception class, for instance, must not make the types page or GetTypeSystemsList of
// a later request list that class. Once with the default settings and once with the
// settings that change answers (multi-references in the Body, strict WSDL).
TEST_F(FastCgiServer, EveryAnswerFollowsEveryOtherAsInAFreshProcess) {
  Spit(work_ / "caf\xC3\xA9.bin", "latin");
  const std::vector<Req> kinds = EveryKindOfAnswer();
  const std::vector<size_t> row = EveryPairInOneRow(kinds.size());
  std::set<std::pair<size_t, size_t>> pairs;
  for (size_t i = 1; i < row.size(); ++i) pairs.emplace(row[i - 1], row[i]);
  ASSERT_EQ(pairs.size(), kinds.size() * kinds.size());

  TempFolder dir("norvo-fcgi-exe");
  std::filesystem::copy_file(NORVO_EXE, dir / "NorvoTransferWS");
  Spit(dir / "NorvoTransferWS_WSDLADMIN.INI", "[Service]\nMultiRefsInBody = 1\nStrictWsdl = 1\n");
  for (const std::string& exe : {std::string(NORVO_EXE), dir / "NorvoTransferWS"}) {
    SCOPED_TRACE(exe);
    options_.exe = exe;
    std::vector<std::string> expected;
    for (const Req& r : kinds) expected.push_back(CgiAnswerTo(r));
    FastCgiProcess server(options_, ProcessEnv());
    size_t differences = 0;
    for (size_t i = 0; i < row.size() && differences < 5; ++i) {
      const Req& r = kinds[row[i]];
      const CgiResult f = server.Request(EnvOf(r), r.body);
      EXPECT_EQ(f.err, "") << r.name;
      if (f.out != expected[row[i]]) {
        ++differences;
        ADD_FAILURE() << r.name << " after " << (i ? kinds[row[i - 1]].name : "nothing")
                      << ": the FastCGI answer differs from the CGI program's; it starts with\n"
                      << f.out.substr(0, 600) << "\nCGI:\n" << expected[row[i]].substr(0, 600);
      }
    }
    EXPECT_TRUE(TempEmpty());
    EXPECT_EQ(server.Stop(), 0);
  }
}

// A web server that stops its processes while one is answering gets the whole answer
// first; an idle process ends at once (every test's Stop()).
TEST_F(FastCgiServer, StopRequestedDuringAnAnswerEndsAfterIt) {
  Spit(work_ / "big.bin", Pattern(8 << 20));
  FastCgiProcess server(options_, ProcessEnv());
  const Req r{"large download", "POST", "/soap/INorvoTransfer", "Download", "text/xml",
              Call("Download", "<Arq>big.bin</Arq>")};
  const CgiResult f =
      server.Request(EnvOf(r), r.body, {.onAnswerStarted = [&] { kill(server.Pid(), SIGTERM); }});
  EXPECT_TRUE(f.out == CgiAnswerTo(r)) << "answer cut short: " << f.out.size() << " bytes";
  EXPECT_EQ(f.err, "");
  int signal = 0;
  EXPECT_EQ(server.Stop(&signal), 0);
  EXPECT_EQ(signal, 0);
}

TEST_F(FastCgiServer, AdministrationFileIsReadForEachRequest) {
  TempFolder dir("norvo-fcgi-exe");
  CgiOptions options = options_;
  options.exe = dir / "Svc";
  std::filesystem::copy_file(NORVO_EXE, options.exe);
  std::filesystem::permissions(options.exe, std::filesystem::perms::owner_all);
  FastCgiProcess server(options, ProcessEnv());
  const Req wsdl{"wsdl", "GET", "/wsdl/INorvoTransfer", "", "", ""};
  const std::string port = "<soap:address location=\"http://x/y\"/>";

  EXPECT_EQ(server.Request(EnvOf(wsdl), "").out.find(port), std::string::npos);
  Spit(dir / "Svc_WSDLADMIN.INI", "[INorvoTransfer]\r\nMain = http://x/y\r\n");
  EXPECT_NE(server.Request(EnvOf(wsdl), "").out.find(port), std::string::npos);
  std::filesystem::remove(dir / "Svc_WSDLADMIN.INI");
  EXPECT_EQ(server.Request(EnvOf(wsdl), "").out.find(port), std::string::npos);
}

// Memory goes back to where it was: a thousand mixed requests, large transfers and faults
// among them, leave the process within a few MiB of its size after the first request.
TEST_F(FastCgiServer, MemoryReturnsToItsLevelAfterManyRequests) {
  if (kUnderAsan) GTEST_SKIP() << "the sanitizer keeps freed memory in quarantine";
  Spit(work_ / "big.bin", Pattern(8 << 20));
  FastCgiProcess server(options_, ProcessEnv());
  std::vector<Req> requests = MixedRequests();
  requests.push_back({"large download", "POST", "/soap/INorvoTransfer", "Download", "text/xml",
                      Call("Download", "<Arq>big.bin</Arq>")});
  requests.push_back({"large upload", "POST", "/soap/INorvoTransfer", "Upload", "text/xml",
                      Call("Upload", "<Arq>up-big.bin</Arq><Data>" + Base64(Pattern(6 << 20)) +
                                         "</Data>")});
  const size_t largeEvery = 50;  // one large transfer in fifty requests
  long first = -1;
  for (size_t i = 0; i < 1000; ++i) {
    const Req& r = i % largeEvery == largeEvery - 1
                       ? requests[requests.size() - 1 - (i / largeEvery) % 2]
                       : requests[i % (requests.size() - 2)];
    const CgiResult f = server.Request(EnvOf(r), r.body);
    ASSERT_EQ(f.err, "") << r.name;
    ASSERT_EQ(f.out.rfind("Status: ", 0), 0u) << r.name;
    if (i == 0) first = server.RssKiB();
  }
  const long last = server.RssKiB();
  EXPECT_LE(last, first + 4 * 1024) << "RSS after the first request " << first
                                    << " KiB, after 1,000 requests " << last << " KiB";
  EXPECT_TRUE(TempEmpty());
}

}  // namespace
