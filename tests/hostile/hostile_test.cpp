// Requests built to hurt the service, sent to the real executable under resource
// ceilings. Every one must be answered with exactly the fault or response the service
// owes it: no crash, no hang, no unbounded memory, no local file's content in the answer.
//
// One table of cases; each builds its request in a fresh workspace and names the answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "hostile/HostileExchange.h"
#include "support/SystemSkips.h"
#ifdef _WIN32
#include "windows/WindowsCgi.h"
#endif

using namespace norvo;
using namespace norvo::hostile;

namespace {

// With the 8 MiB stack that the ceilings set, this many levels leaves about 84 bytes for each, so
// code that spends a call frame per level runs out of stack and shows up as a signal in
// RunAndCheck.
constexpr std::size_t kDeep = 100000;      // nesting levels
// Large enough that work growing with the square of the count means about 10,000,000,000 steps,
// which the CPU ceiling is there to stop, while linear work is hardly noticed.
constexpr std::size_t kMany = 100000;      // attributes, declarations, items, siblings
#ifdef _WIN32
constexpr int kManyParts = 2000;  // each part is a file, which takes wine milliseconds to make
#else
constexpr int kManyParts = 20000;  // attachments
#endif
// The reasons are compared to the letter inside the fault string, so a changed wording in the
// parser must be followed here.
constexpr char kNoElement[] = "no element found";
constexpr char kInvalidToken[] = "not well-formed (invalid token)";
constexpr char kUnclosedToken[] = "unclosed token";
constexpr char kDoctype[] = "A document type declaration is not allowed";
// RootPart and the bodies written out in the cases use the same boundary B; a request with another
// boundary has to pass its own content type to Mime.
constexpr char kMultipart[] = "multipart/related; type=\"text/xml\"; boundary=B";

#ifdef _WIN32
// A byte that is not UTF-8 in a CGI variable: the environment is UTF-16 there, so it
// reaches the program already decoded as U+FFFD.
constexpr char kBadByteInVariable[] = "\xEF\xBF\xBD";
// A path far longer than any the system takes, as wine refuses it (it makes the name full
// first; Windows' GetFullPathNameW stops at 32767 characters).
const std::string kPathTooLong = wintest::SystemText(ERROR_PATH_NOT_FOUND);
// A full path as the system writes it: GetFullPathNameW turns every "/" into "\".
std::string SystemPath(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}
#else
std::string SystemPath(std::string path) { return path; }
constexpr char kBadByteInVariable[] = "?";
const std::string kPathTooLong = "File name too long";
#endif

// ---- request texts

// A request envelope laid out one construct per line, so that line numbers in parser
// messages are easy to tell: 1 declaration, 2 Envelope, [Header,] Body, content, ...
std::string Envelope(const std::string& content, const std::string& header = "") {
  std::string e =
      "<?xml version=\"1.0\"?>\n"
      "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\""
      " xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\""
      " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
      " xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\">\n";
  if (!header.empty()) e += "<SOAP-ENV:Header>" + header + "</SOAP-ENV:Header>\n";
  return e + "<SOAP-ENV:Body>\n" + content + "\n</SOAP-ENV:Body>\n</SOAP-ENV:Envelope>\n";
}

std::string Operation(const std::string& name, const std::string& params,
                      const std::string& attributes = "") {
  // The text has no line break of its own, so an operation stays on one line however many
  // attributes or children it has. The attributes are pasted straight after the namespace
  // declaration and must bring their own leading space, as those from Attributes do.
  return "<NS1:" + name + " xmlns:NS1=\"urn:NorvoTransferIntf-INorvoTransfer\"" + attributes +
         ">" + params + "</NS1:" + name + ">";
}

// The Download of the workspace's "d.bin".
std::string DownloadD(const std::string& before = "", const std::string& arqAttributes = "") {
  // The text in before becomes the elements ahead of Arq inside the operation. The relative name
  // works because RunAndCheck starts the program in the workspace's work folder, where d.bin lies.
  return Envelope(Operation("Download", before + "<Arq" + arqAttributes + ">d.bin</Arq>"));
}

// Reserving the exact size first keeps bodies of many megabytes from being copied again and again
// as they grow.
std::string Repeat(std::string_view s, std::size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

// The innermost element comes out as an empty pair: a depth of 2 gives <a><a></a></a>. At 7 bytes
// a level, kDeep levels make a text of 700,000 bytes.
std::string Nest(std::size_t depth) { return Repeat("<a>", depth) + Repeat("</a>", depth); }

// " p0=\"v\" p1=\"v\" ..." with `n` distinct names.
std::string Attributes(std::size_t n, const std::string& name = "a",
                       const std::string& value = "v") {
  // Passing a name such as xmlns:p turns the same list into namespace declarations for the
  // prefixes p0, p1 and so on.
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += " " + name + std::to_string(i) + "=\"" + value + "\"";
  return out;
}

// Line `n` (from 1) of a text, up to its line break.
std::string Line(const std::string& text, int n) {
  // The text must have at least n lines. Past the last line break find gives npos, and npos + 1 is
  // 0, so the count would start over at the first line.
  std::size_t start = 0;
  for (int i = 1; i < n; ++i) start = text.find('\n', start) + 1;
  // On a last line without a break the length computed here is far too large, and substr cuts it
  // to the end of the text, so truncated bodies work too.
  return text.substr(start, text.find_first_of("\r\n", start) - start);
}

// The parser's message: reason, line number and the first 40 characters of that line.
std::string ParseMessage(const std::string& reason, long line, const std::string& head) {
  // The head may be empty, when the parser stops at the start of an empty line: the message then
  // ends with the CR LF after the number.
  return reason + "\r\nLine: " + std::to_string(line) + "\r\n" + head;
}

// The parser's message for an ASCII text, at line `line`.
std::string ParseMessageAt(const std::string& reason, const std::string& text, int line) {
  // The 40 characters are cut as bytes, which is the same thing only for ASCII. Cases with invalid
  // bytes therefore spell out their line and call ParseMessage.
  return ParseMessage(reason, line, Line(text, line).substr(0, 40));
}

// The Upload used by the truncation cases: its Base64 text ("ABCDEFGHI") is broken into
// lines by CR LF, as clients write it.
const std::string& UploadText() {
  static const std::string text = Envelope(
      "<NS1:Upload xmlns:NS1=\"urn:NorvoTransferIntf-INorvoTransfer\">\n<Arq>up.bin</Arq>\n"
      "<Data xsi:type=\"xsd:base64Binary\">QUJD\r\nREVG\r\nR0hJ</Data>\n</NS1:Upload>");
  return text;
}

// The text up to and including the first `marker`, plus `extra` more bytes.
std::string CutAfter(const std::string& text, const std::string& marker, std::size_t extra = 0) {
  // The marker must occur in the text: npos plus its length would wrap to a small number and cut
  // the text near its start.
  return text.substr(0, text.find(marker) + marker.size() + extra);
}

// A Base64 Upload of `size` bytes in 76-character lines.
std::string LargeUpload(std::size_t size) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  // Whole groups of three bytes become four characters each, so no padding is needed and a size
  // that is not a multiple of three is rounded down. A size of 6 << 20 gives 8,388,608 characters,
  // line breaks not counted.
  std::string b64;
  for (std::size_t i = 0; i < size / 3 * 4; ++i) {
    // 7 and 64 have no common factor, so the steps A, H, O, V and so on visit all 64 characters
    // before they repeat.
    b64 += kAlphabet[(i * 7) % 64];
    if (i % 76 == 75) b64 += "\r\n";
  }
  return Envelope(Operation("Upload", "<Arq>up.bin</Arq><Data xsi:type=\"xsd:base64Binary\">" +
                                          b64 + "</Data>"));
}

// Multipart bodies with boundary "B".
std::string RootPart(const std::string& envelope) {
  // The text ends right behind the envelope, without a line break. Callers that go on with a
  // delimiter must add the CR LF that puts it at the start of a line.
  return "--B\r\nContent-Type: text/xml\r\nContent-ID: <env>\r\n\r\n" + envelope;
}

// ---- expected answers

Expect Fault(std::string message) { return {Reply::Fault, std::move(message), {}}; }
// The empty last member leaves check unset; RunAndCheck calls it for a Response only, and the
// fault kinds are settled by their message alone.
Expect MimeFault(std::string message) { return {Reply::MimeFault, std::move(message), {}}; }
Expect Fallback(std::string message) { return {Reply::Fallback, std::move(message), {}}; }
Expect MimeFallback(std::string message) { return {Reply::MimeFallback, std::move(message), {}}; }

// The Download of "d.bin": its three bytes as Base64.
Expect DownloadedD() {
  // RunAndCheck has already made sure that the Body has a first element and that it is no Fault,
  // so the pointer is used here without a test.
  return {Reply::Response, "", [](const XmlElement& body, const Workspace&) {
            const XmlElement* response = body.FirstChildElement();
            EXPECT_EQ(response->LocalName(), "DownloadResponse");
            const XmlElement* ret = FindDescendant(*response, "return");
            // This leaves the lambda only, before the null pointer would be used; the failure is
            // still recorded for the test.
            ASSERT_TRUE(ret);
            EXPECT_EQ(TextOf(*ret), "YWJj");
          }};
}

// An Upload that wrote `bytes` to "up.bin".
Expect Uploaded(std::string bytes) {
  // The bytes are captured by value because the check runs after the function that built the
  // expectation has returned.
  return {Reply::Response, "", [bytes](const XmlElement& body, const Workspace& ws) {
            EXPECT_EQ(body.FirstChildElement()->LocalName(), "UploadResponse");
            // The file is read from the workspace the program ran in, so this proves what was
            // written and not just what was answered.
            const std::string written = Slurp(ws.work / "up.bin");
            EXPECT_EQ(written.size(), bytes.size());
            // Compared as a plain truth value, so that a mismatch in an upload of 100,000 bytes
            // does not print both texts.
            EXPECT_TRUE(written == bytes) << "uploaded bytes differ";
          }};
}

// The content length stays unset, and RunAndCheck then sends the body's real size.
Request Soap(std::string body) {
  Request r;
  r.body = std::move(body);
  return r;
}

Request Mime(std::string body, std::string contentType = kMultipart) {
  Request r;
  r.body = std::move(body);
  r.contentType = std::move(contentType);
  return r;
}

// Only the announced length is changed; the program's input is still the whole body, so the two
// can disagree in either direction.
Request WithLength(std::string body, std::string contentLength) {
  Request r = Soap(std::move(body));
  r.contentLength = std::move(contentLength);
  return r;
}

// The request is built by a function and not stored, because some texts hold paths of the
// workspace, which exists only once the test runs, and because many bodies are megabytes long and
// are needed by one test only.
struct Case {
  // Becomes part of the test's name, so it must be unique in the table and made of letters and
  // digits.
  const char* name;
  std::function<Exchange(const Workspace&)> build;
};

// The table is built on the first call, whoever makes it, and then stays in place, so an index or
// a reference into it remains good for the whole run.
const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      // ---- bodies that are not XML
      {"EmptyBody", [](auto&) { return Exchange{Soap(""), Fault(ParseMessage(kNoElement, 1, ""))}; }},
      {"PlainText",
       [](auto&) {
         return Exchange{Soap("hello world"), Fault(ParseMessage("syntax error", 1, "hello world"))};
       }},
      {"BinaryImage",
       [](auto&) {
         // An invalid UTF-8 byte shows as "?" in the line.
         return Exchange{Soap(std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)),
                         Fault(ParseMessage(kInvalidToken, 1, "?PNG"))};
       }},
      {"NulBytes",
       [](auto&) {
         // NUL is no XML character: it shows as "?", and the text after it is kept.
         return Exchange{Soap(std::string("\0\0\0\0abc", 7)),
                         Fault(ParseMessage(kInvalidToken, 1, "????abc"))};
       }},
      {"OnlyADeclaration",
       [](auto&) {
         return Exchange{Soap("<?xml version=\"1.0\"?>"),
                         Fault(ParseMessage(kNoElement, 1, "<?xml version=\"1.0\"?>"))};
       }},
      {"DeclarationCommentAndBlankLines",
       [](auto&) {
         return Exchange{Soap("<?xml version=\"1.0\"?>\n  \n<!-- nothing -->\n"),
                         Fault(ParseMessage(kNoElement, 4, ""))};
       }},
      {"OnlyAByteOrderMark",
       [](auto&) { return Exchange{Soap("\xEF\xBB\xBF"), Fault(ParseMessage(kNoElement, 1, ""))}; }},
      {"Utf16WithAnOddByte",
       [](auto&) {
         // The explicit length keeps the zero byte in the text. After the byte order mark come a
         // whole "<" and one lone byte, half a character, which does not show in the message.
         return Exchange{Soap(std::string("\xFF\xFE<\0x", 5)),
                         Fault(ParseMessage(kUnclosedToken, 1, "<"))};
       }},
      {"TwoDocumentElements",
       [](auto&) {
         return Exchange{Soap("<a/><b/>"),
                         Fault(ParseMessage("junk after document element", 1, "<a/><b/>"))};
       }},
      {"WellFormedButNoEnvelope",
       [](auto&) { return Exchange{Soap("<a/>"), Fault("Invalid SOAP request")}; }},

      // ---- truncated bodies
      {"CutInTheDeclaration",
       [](auto&) {
         const std::string body = UploadText().substr(0, 10);
         return Exchange{Soap(body), Fault(ParseMessage(kUnclosedToken, 1, "<?xml vers"))};
       }},
      {"CutInTheEnvelopeName",
       [](auto&) {
         const std::string body = CutAfter(UploadText(), "<SOAP-EN");
         return Exchange{Soap(body), Fault(ParseMessage(kUnclosedToken, 2, "<SOAP-EN"))};
       }},
      {"CutInAnAttributeValue",
       [](auto&) {
         const std::string body = CutAfter(UploadText(), "xmlns:xsd=\"http://www.w3");
         return Exchange{Soap(body), Fault(ParseMessageAt(kUnclosedToken, body, 2))};
       }},
      {"CutAfterTheBody",
       [](auto&) {
         const std::string body = CutAfter(UploadText(), "<SOAP-ENV:Body>\n");
         return Exchange{Soap(body), Fault(ParseMessage(kNoElement, 4, ""))};
       }},
      {"CutInTheOperationName",
       [](auto&) {
         const std::string body = CutAfter(UploadText(), "<NS1:Upl");
         return Exchange{Soap(body), Fault(ParseMessage(kUnclosedToken, 4, "<NS1:Upl"))};
       }},
      {"CutInsideBase64",
       [](auto&) {
         const std::string body = CutAfter(UploadText(), "\r\nRE");
         return Exchange{Soap(body), Fault(ParseMessage(kNoElement, 7, "RE"))};
       }},
      {"CutBetweenCrAndLfInBase64",
       [](auto&) {
         // A CR at the very end may still be the first half of a line break: the parser
         // stops on the line before it.
         const std::string body = CutAfter(UploadText(), "QUJD\r");
         return Exchange{Soap(body), Fault(ParseMessageAt(kNoElement, body, 6))};
       }},
      {"CutInTheDataEndTag",
       [](auto&) {
         const std::string body = CutAfter(UploadText(), "R0hJ</D");
         return Exchange{Soap(body), Fault(ParseMessage(kUnclosedToken, 8, "R0hJ</D"))};
       }},
      {"CutBeforeTheLastBracket",
       [](auto&) {
         // Drops the final line break and the ">" before it.
         const std::string body = UploadText().substr(0, UploadText().size() - 2);
         return Exchange{Soap(body),
                         Fault(ParseMessage(kUnclosedToken, 11, "</SOAP-ENV:Envelope"))};
       }},
      {"CutInsideALargeBase64Upload",
       [](auto&) {
         // Well past the parser's first chunks: the long text is read in its fast path.
         const std::string full = LargeUpload(6 << 20);
         const std::size_t cut = full.size() / 2;
         const std::string body = full.substr(0, cut);
         // The line is one more than the line breaks before the cut, and the head is whatever the
         // last, incomplete line holds, up to 40 characters.
         const long line = 1 + static_cast<long>(std::count(body.begin(), body.end(), '\n'));
         const std::string head = body.substr(body.rfind('\n') + 1).substr(0, 40);
         return Exchange{Soap(body), Fault(ParseMessage(kNoElement, line, head))};
       }},

      // ---- document type declarations: refused before any entity is declared or fetched
      {"BillionLaughs",
       [](auto&) {
         // Each level refers ten times to the one below, so &lol9; would stand for 1,000,000,000
         // copies of "lol", about 3 GB, if it were ever expanded.
         std::string dtd = "<!DOCTYPE lolz [<!ENTITY lol \"lol\">";
         for (int i = 1; i <= 9; ++i)
           dtd += "<!ENTITY lol" + std::to_string(i) + " \"" +
                  Repeat(i == 1 ? "&lol;" : "&lol" + std::to_string(i - 1) + ";", 10) + "\">";
         dtd += "]>";
         std::string body = Envelope(Operation("Download", "<Arq>&lol9;</Arq>"));
         body.insert(body.find('\n') + 1, dtd + "\n");
         return Exchange{Soap(body), Fault(ParseMessageAt(kDoctype, body, 2))};
       }},
      {"ExternalEntity",
       [](const Workspace& ws) {
         std::string body = Envelope(Operation("Upload", "<Arq>leak.txt</Arq><Data>&x;</Data>"));
         body.insert(body.find('\n') + 1,
                     "<!DOCTYPE e [<!ENTITY x SYSTEM \"file://" + ws.secretPath + "\">]>\n");
         return Exchange{Soap(body), Fault(ParseMessageAt(kDoctype, body, 2))};
       }},
      {"ExternalEntityInAnAttribute",
       [](const Workspace& ws) {
         // The entity is named by a plain path here and by a file URL in the case before, so both
         // ways of writing a local file are tried.
         std::string body = DownloadD("", " a=\"&x;\"");
         body.insert(body.find('\n') + 1,
                     "<!DOCTYPE e [<!ENTITY x SYSTEM \"" + ws.secretPath + "\">]>\n");
         return Exchange{Soap(body), Fault(ParseMessageAt(kDoctype, body, 2))};
       }},
      {"ExternalParameterEntity",
       [](const Workspace& ws) {
         // A parameter entity is used inside the declaration itself, so a parser that followed it
         // would open the file without any reference in the document.
         std::string body = DownloadD();
         body.insert(body.find('\n') + 1,
                     "<!DOCTYPE e [<!ENTITY % p SYSTEM \"file://" + ws.secretPath + "\"> %p;]>\n");
         return Exchange{Soap(body), Fault(ParseMessageAt(kDoctype, body, 2))};
       }},
      {"ExternalDtd",
       [](const Workspace& ws) {
         // Here the declaration names the file as its external subset and declares no entity of
         // its own.
         std::string body = DownloadD();
         body.insert(body.find('\n') + 1,
                     "<!DOCTYPE SOAP-ENV:Envelope SYSTEM \"" + ws.secretPath + "\">\n");
         return Exchange{Soap(body), Fault(ParseMessageAt(kDoctype, body, 2))};
       }},
      {"DoctypeInUtf16",
       [](const Workspace& ws) {
         const std::string text =
             "<!DOCTYPE e [<!ENTITY x SYSTEM \"" + ws.secretPath + "\">]><e>&x;</e>";
         std::string body = "\xFF\xFE";
         // The braces make a string of two bytes, the character and a zero, which is UTF-16 with
         // the low byte first; parentheses would mean a count and a fill character. This works for
         // ASCII text only.
         for (char c : text) body += std::string{c, '\0'};
         return Exchange{Soap(body), Fault(ParseMessage(kDoctype, 1, text.substr(0, 40)))};
       }},
      {"DoctypeInAMultipartRoot",
       [](const Workspace& ws) {
         std::string envelope = DownloadD();
         envelope.insert(envelope.find('\n') + 1,
                         "<!DOCTYPE e [<!ENTITY x SYSTEM \"" + ws.secretPath + "\">]>\n");
         // The line is counted from the start of the envelope, not of the multipart body, where
         // the same line would be the sixth.
         return Exchange{Mime(RootPart(envelope) + "\r\n--B--"),
                         MimeFault(ParseMessageAt(kDoctype, envelope, 2))};
       }},
      {"UndeclaredEntity",
       [](auto&) {
         const std::string body = Envelope(Operation("Download", "<Arq>&x;</Arq>"));
         return Exchange{Soap(body), Fault(ParseMessageAt("undefined entity", body, 4))};
       }},

      // ---- deep nesting
      {"DeepNestingInTheBody",
       [](auto&) {
         // The first element in the Body is taken for the operation, so its name is what the fault
         // reports, whatever lies beneath it.
         return Exchange{Soap(Envelope(Nest(kDeep))),
                         Fault("No method named 'a' is supported by interface 'INorvoTransfer'")};
       }},
      {"DeepNestingInTheOperation",
       [](auto&) { return Exchange{Soap(DownloadD(Nest(kDeep))), DownloadedD()}; }},
      {"DeepNestingInAnArgument",
       [](const Workspace& ws) {
         // A String argument takes the markup of its children as its text.
         const std::string markup =
             Repeat("<a>", kDeep - 1) + "<a/>" + Repeat("</a>", kDeep - 1);
         // The innermost element is empty and comes back in its short form, so only kDeep - 1
         // pairs surround it: a depth of 3 would read <a><a><a/></a></a>. The markup then serves
         // as a file name in the work folder.
         return Exchange{
             Soap(Envelope(Operation("Download", "<Arq>" + Nest(kDeep) + "</Arq>"))),
             Fault("Cannot open file \"" + SystemPath(ws.work / markup) + "\". " + kPathTooLong)};
       }},
      {"DeepNestingInBase64Data",
       [](auto&) {
         return Exchange{
             Soap(Envelope(Operation("Upload", "<Arq>up.bin</Arq><Data>" + Nest(kDeep) + "</Data>"))),
             Fault("Element does not contain a single text node")};
       }},
      {"DeepNestingInAnArrayItem",
       [](auto&) {
         return Exchange{Soap(Envelope(Operation(
                             "Upload", "<Arq>up.bin</Arq><Data xsi:type=\"SOAP-ENC:Array\"><i>" +
                                           Nest(kDeep) + "</i></Data>"))),
                         Fault("Element does not contain a single text node")};
       }},
      {"DeepNestingInAHeaderEntry",
       [](auto&) {
         // The entry carries no mustUnderstand, so it does not stop the Download.
         return Exchange{Soap(Envelope(Operation("Download", "<Arq>d.bin</Arq>"),
                                       "<h>" + Nest(kDeep) + "</h>")),
                         DownloadedD()};
       }},
      {"DeepNestingNeverClosed",
       [](auto&) {
         const std::string full = Envelope("");
         const std::string body =
             full.substr(0, full.find("<SOAP-ENV:Body>\n") + 16) + Repeat("<a>", kDeep);
         return Exchange{Soap(body), Fault(ParseMessageAt(kNoElement, body, 4))};
       }},

      // ---- attributes and namespace declarations in great numbers
      {"ManyAttributesOnAnArgument",
       [](auto&) { return Exchange{Soap(DownloadD("", Attributes(kMany))), DownloadedD()}; }},
      {"ManyAttributesOnTheOperation",
       [](auto&) {
         return Exchange{
             Soap(Envelope(Operation("Download", "<Arq>d.bin</Arq>", Attributes(kMany)))),
             DownloadedD()};
       }},
      {"ManyAttributesBeforeTheType",
       [](auto&) {
         // The type comes last, so it is found only behind all the other attributes. QUJD decodes
         // to the three bytes ABC.
         return Exchange{Soap(Envelope(Operation(
                             "Upload", "<Arq>up.bin</Arq><Data" + Attributes(kMany) +
                                           " xsi:type=\"xsd:base64Binary\">QUJD</Data>"))),
                         Uploaded("ABC")};
       }},
      {"DuplicateAttributeAmongMany",
       [](auto&) {
         // The name a7 was already used near the start of the list. Comparing each attribute with
         // all those before it would take about 5,000,000,000 comparisons.
         const std::string body = DownloadD("", Attributes(kMany) + " a7=\"again\"");
         return Exchange{Soap(body), Fault(ParseMessageAt("duplicate attribute", body, 4))};
       }},
      {"ManyNamespaceDeclarationsOnTheEnvelope",
       [](auto&) {
         // The type's prefix is the last of them all.
         std::string body = Envelope(Operation(
             "Upload", "<Arq>up.bin</Arq><Data xsi:type=\"p" + std::to_string(kMany) +
                           ":base64Binary\">QUJD</Data>"));
         // The search text starts with the ">" that closes the Envelope tag, so the declarations
         // land inside that tag. It matches only because this envelope has no header. Attributes
         // declares p0 to p99999, and p100000, the one the type uses, is added by hand.
         body.insert(body.find(">\n<SOAP-ENV:Body>"),
                     Attributes(kMany, "xmlns:p", "urn:x") + " xmlns:p" + std::to_string(kMany) +
                         "=\"http://www.w3.org/2001/XMLSchema\"");
         return Exchange{Soap(body), Uploaded("ABC")};
       }},
      {"ManyNamespaceDeclarationsOnAnArgument",
       [](auto&) {
         return Exchange{Soap(DownloadD("", Attributes(kMany, "xmlns:q", "urn:q"))), DownloadedD()};
       }},
      {"NamespaceDeclaredAtEveryLevel",
       [](auto&) {
         std::string nest;
         // Each of the 10,000 levels binds the same prefix to another name, so every element opens
         // a scope that hides the one around it.
         for (std::size_t i = 0; i < kDeep / 10; ++i) nest += "<p:a xmlns:p=\"urn:" + std::to_string(i) + "\">";
         nest += Repeat("</p:a>", kDeep / 10);
         return Exchange{Soap(DownloadD(nest)), DownloadedD()};
       }},

      // ---- invalid UTF-8
      {"InvalidUtf8InText",
       [](auto&) {
         // The literal is split because "c" and "d" are hexadecimal digits and would otherwise be
         // read as part of the escape before them. Each invalid byte shows as one "?".
         const std::string body = Envelope("<Arq>ab\xFF\xFE" "cd</Arq>");
         return Exchange{Soap(body), Fault(ParseMessage(kInvalidToken, 4, "<Arq>ab??cd</Arq>"))};
       }},
      {"InvalidUtf8InAName",
       [](auto&) {
         // The first byte announces a sequence of two, but "(" cannot continue it: only the first
         // byte is replaced and the "(" is kept.
         const std::string body = Envelope("<Arq\xC3(>x</Arq\xC3(>");
         return Exchange{Soap(body), Fault(ParseMessage(kInvalidToken, 4, "<Arq?(>x</Arq?(>"))};
       }},
      {"InvalidUtf8InAnAttributeValue",
       [](auto&) {
         // An encoded surrogate: three bytes, none of them valid here.
         const std::string body = Envelope("<Arq a=\"\xED\xA0\x80\">x</Arq>");
         return Exchange{Soap(body), Fault(ParseMessage(kInvalidToken, 4, "<Arq a=\"???\">x</Arq>"))};
       }},
      {"OverlongSlashInText",
       [](auto&) {
         // These two bytes are "/" (hexadecimal 2F) written in two bytes where one is enough,
         // which UTF-8 forbids. A lenient decoder would read the text as ../etc.
         const std::string body = Envelope("<Arq>..\xC0\xAF" "etc</Arq>");
         return Exchange{Soap(body), Fault(ParseMessage(kInvalidToken, 4, "<Arq>..??etc</Arq>"))};
       }},
      {"SequenceCutByMarkup",
       [](auto&) {
         const std::string body = Envelope("<Arq>abc\xE2\x82</Arq>");
         // The backslash keeps the two question marks and the "<" from being read as a trigraph,
         // which would turn them into "{".
         return Exchange{Soap(body), Fault(ParseMessage(kInvalidToken, 4, "<Arq>abc?\?</Arq>"))};
       }},
      {"InvalidUtf8InALargeBase64Text",
       [](auto&) {
         std::string body = LargeUpload(3 << 20);
         const std::size_t at = body.size() / 2;
         body.insert(at, "\xFF");
         // Counts the line breaks before the inserted byte, so the number is that of the line
         // which holds it.
         const long line = 1 + static_cast<long>(std::count(body.begin(), body.begin() + at, '\n'));
         std::string head = Line(body, static_cast<int>(line));
         // Replaced before the line is cut to 40 characters: the byte may lie beyond them, and a
         // search in the shortened text would then find nothing to replace.
         head.replace(head.find('\xFF'), 1, "?");
         return Exchange{Soap(body), Fault(ParseMessage(kInvalidToken, line, head.substr(0, 40)))};
       }},
      {"InvalidUtf8InTheSoapAction",
       [](auto&) {
         Request r = Soap(DownloadD());
         r.action = "urn:\xFF\xFE";
         // The two spaces after "interface" belong to the expected text, which is compared
         // exactly. The constant stands twice, once for each bad byte.
         return Exchange{r, Fallback("No interface  registered for soap action 'urn:" +
                                     std::string(kBadByteInVariable) + kBadByteInVariable + "'")};
       }},
      {"ControlCharactersInThePath",
       [](auto&) {
         // A server decodes "%01" and "%FF" in the URL into these bytes.
         Request r = Soap(DownloadD());
         // The control character is expected as "?" on every system, and only the byte FF depends
         // on the platform. The "<" must come back escaped, which FallbackText does for the
         // expected side.
         r.path = "/soap/\x01\xFF<";
         return Exchange{r, Fallback("No interface  registered for URL '/soap/?" +
                                     std::string(kBadByteInVariable) + "<'")};
       }},

      // ---- content length
      {"ContentLengthOf10GBWith1KB",
       [](auto&) {
         std::string body = DownloadD();
         // The spaces follow the end of the Envelope, where XML allows white space. The announced
         // 10 GiB is ten times the address space the program may use, so reserving room for it
         // would fail.
         body.resize(1024, ' ');
         return Exchange{WithLength(body, "10737418240"), DownloadedD()};
       }},
      {"ContentLengthAtTheLargestInteger",
       [](auto&) { return Exchange{WithLength(DownloadD(), "9223372036854775807"), DownloadedD()}; }},
      {"ContentLengthNegative",
       [](auto&) {
         // A negative length leads to the same answer as an empty body: nothing of the input is
         // parsed.
         return Exchange{WithLength(DownloadD(), "-5"), Fault(ParseMessage(kNoElement, 1, ""))};
       }},
      {"ContentLengthNotANumber",
       [](auto&) {
         return Exchange{WithLength(DownloadD(), "abc"), Fault(ParseMessage(kNoElement, 1, ""))};
       }},
      {"ContentLengthWithTrailingLetters",
       [](auto&) {
         // The envelope is 408 bytes long, so if the value were read as 500 the file would be
         // sent. The expected fault shows that trailing letters make the whole value count as
         // nothing.
         return Exchange{WithLength(DownloadD(), "500kB"), Fault(ParseMessage(kNoElement, 1, ""))};
       }},
      {"ContentLengthBeyondAnyInteger",
       [](auto&) {
         // Unlike the largest 64-bit integer in the case above, which is accepted, a value that no
         // longer fits is treated like one that is no number.
         return Exchange{WithLength(DownloadD(), "99999999999999999999999"),
                         Fault(ParseMessage(kNoElement, 1, ""))};
       }},
      {"ContentLengthShorterThanTheBody",
       [](auto&) {
         const std::string body = DownloadD();
         // The first line takes 22 of the 40 bytes, its line break included, which leaves 18 for
         // the second: exactly "<SOAP-ENV:Envelope".
         return Exchange{WithLength(body, "40"),
                         Fault(ParseMessage(kUnclosedToken, 2, Line(body, 2).substr(0, 18)))};
       }},

      // ---- multipart bodies
      {"MultipartWithoutClosingDelimiter",
       [](auto&) { return Exchange{Mime(RootPart(DownloadD())), DownloadedD()}; }},
      {"MultipartWithNoParts",
       [](auto&) { return Exchange{Mime("--B--\r\n"), MimeFault(ParseMessage(kNoElement, 1, ""))}; }},
      {"MultipartWithOnlyADelimiter",
       [](auto&) { return Exchange{Mime("--B"), MimeFault(ParseMessage(kNoElement, 1, ""))}; }},
      {"MultipartEmpty",
       [](auto&) {
         // Without a delimiter there is no root part to parse, hence the fixed fallback. A body of
         // just "--B" does open a part, and ends in a parser fault instead.
         return Exchange{Mime(""), MimeFallback("Invalid multipart/related request: boundary 'B' not found")};
       }},
      {"MultipartWithoutAnyDelimiter",
       [](auto&) {
         return Exchange{Mime(DownloadD()),
                         MimeFallback("Invalid multipart/related request: boundary 'B' not found")};
       }},
      {"MultipartWithoutBoundaryParameter",
       [](auto&) {
         return Exchange{Mime(RootPart(DownloadD()), "multipart/related; type=\"text/xml\""),
                         MimeFallback("Invalid multipart/related request: no boundary in the content type")};
       }},
      {"MultipartWithAHugePreamble",
       [](auto&) {
         return Exchange{Mime(std::string(50 << 20, 'x') + "\r\n" + RootPart(DownloadD()) + "\r\n--B--"),
                         DownloadedD()};
       }},
      {"MultipartPreambleOfNearDelimiters",
       [](auto&) {
         // Millions of lines that start like the delimiter without being one.
         return Exchange{Mime(Repeat("--Bx\r\n", 5 << 20) + RootPart(DownloadD()) + "\r\n--B--"),
                         DownloadedD()};
       }},
      {"MultipartLongBoundaryMatchedEverywhereButAtLineStarts",
       [](auto&) {
         // Every position of the body starts the delimiter; none starts a line.
         const std::string boundary(8000, '-');
         // The delimiter is 8,002 dashes long. Comparing it anew at each of the 20 million
         // positions would cost over 160,000,000,000 steps, far beyond the CPU ceiling. The
         // leading "x" keeps the dashes away from the start of the line.
         return Exchange{Mime("x" + std::string(20 << 20, '-'), "multipart/related; boundary=" + boundary),
                         MimeFallback("Invalid multipart/related request: boundary '" + boundary +
                                      "' not found")};
       }},
      {"MultipartLinesOneShortOfALongBoundary",
       [](auto&) {
         const std::string boundary(8000, 'b');
         // Each of the 2,500 lines agrees with the delimiter for 8,001 bytes and differs at the
         // next. RootPart cannot be used here, as it writes the boundary B.
         return Exchange{Mime(Repeat("--" + std::string(7999, 'b') + "\r\n", 2500) + "--" + boundary +
                                  "\r\nContent-Type: text/xml\r\n\r\n" + DownloadD(),
                              "multipart/related; boundary=" + boundary),
                         DownloadedD()};
       }},
      {"MultipartRootWithoutEndOfHeaders",
       [](auto&) {
         // Every line is taken as a header line, and the envelope is empty.
         return Exchange{Mime("--B\r\nContent-Type: text/xml\r\n" + DownloadD() + "\r\n--B--"),
                         MimeFault(ParseMessage(kNoElement, 1, ""))};
       }},
      {"MultipartRootWithMillionsOfHeaderLines",
       [](auto&) {
         // No empty line ever ends the headers, so the envelope is empty although the body is 20
         // MiB long.
         return Exchange{Mime("--B\r\n" + Repeat("a\n", 10 << 20)),
                         MimeFault(ParseMessage(kNoElement, 1, ""))};
       }},
      {"MultipartAttachmentWithMillionsOfHeaderLines",
       [](auto&) {
         // The root part is complete before the second delimiter, so the endless headers of the
         // attachment do not change the answer.
         return Exchange{Mime(RootPart(DownloadD()) + "\r\n--B\r\n" + Repeat("a:b\n", 5 << 20)),
                         DownloadedD()};
       }},
      {"MultipartWithManyParts",
       [](auto&) {
         // RunAndCheck also requires the temporary folder to be empty afterwards, so whatever was
         // stored for the parts must be gone when the program ends.
         std::string body = RootPart(DownloadD());
         for (int i = 0; i < kManyParts; ++i)
           body += "\r\n--B\r\nContent-ID: <p" + std::to_string(i) + ">\r\n\r\nx";
         return Exchange{Mime(body + "\r\n--B--"), DownloadedD()};
       }},

      // ---- memory running out
      {"MoreElementsThanMemoryHolds",
       [](auto&) {
         // Ten million elements cannot fit in 256 MiB as a tree: the parse fails, the
         // partial tree is freed, and the fault still gets written.
         Ceilings small;
         // For 10,485,760 elements this leaves fewer than 26 bytes each. The other ceilings keep
         // their defaults.
         small.addressSpace = rlim_t{256} << 20;
         return Exchange{Soap(DownloadD(Repeat("<a/>", 10 << 20))), Fault("Out of memory"), small};
       }},
      {"BodyLargerThanMemoryHolds",
       [](auto&) {
         // The body itself cannot be held (outside the SOAP path the host reads it
         // whole): the host answers with its own error page.
         Ceilings small;
         small.addressSpace = rlim_t{32} << 20;
         // 40 MiB of white space against a ceiling of 32 MiB: the body alone is larger than all
         // the memory the program may have.
         Request request = Soap(DownloadD() + std::string(40 << 20, ' '));
         request.path = "/";
         return Exchange{request, {Reply::ServerError, "Out of memory", {}}, small};
       }},
      {"EnvelopeLargerThanMemoryHolds",
       [](auto&) {
         // An envelope is parsed as it arrives: white space of any length costs nothing.
         Ceilings small;
         // The same ceiling and the same body as in the case before; only the path differs, and
         // with it the way the body is read.
         small.addressSpace = rlim_t{32} << 20;
         return Exchange{Soap(DownloadD() + std::string(40 << 20, ' ')), DownloadedD(), small};
       }},

      // ---- references in great numbers: each resolved without a pass over all siblings
      {"ManyUnresolvedReferencesInAnArray",
       [](auto&) {
         // Items that refer to nothing keep their own text.
         return Exchange{Soap(Envelope(Operation("Upload", "<Arq>up.bin</Arq><Data xsi:type=\"SOAP-ENC:Array\">" +
                                                               Repeat("<i href=\"#none\">65</i>", kMany) +
                                                               "</Data>") +
                                       Repeat("<s id=\"z\"/>", kMany))),
                         Uploaded(std::string(kMany, 'A'))};
       }},
      {"ManyReferencesToTheLastSibling",
       [](auto&) {
         // The target comes after 100,000 other siblings, so searching them anew for each
         // reference would take 10,000,000,000 steps. Every item then yields 66, the code of "B".
         return Exchange{Soap(Envelope(Operation("Upload", "<Arq>up.bin</Arq><Data xsi:type=\"SOAP-ENC:Array\">" +
                                                               Repeat("<i href=\"#last\"/>", kMany) +
                                                               "</Data>") +
                                       Repeat("<s id=\"z\"/>", kMany) + "<s id=\"last\">66</s>")),
                         Uploaded(std::string(kMany, 'B'))};
       }},
      {"ManyUnresolvedReferencesInTheHeader",
       [](auto&) {
         std::string body = Envelope(Operation("Download", "<Arq>d.bin</Arq>"),
                                     Repeat("<h href=\"#none\"/>", kMany));
         // Put between the Header and the Body, the elements become children of the Envelope. None
         // has the id the header entries ask for, and the Download is still served.
         body.insert(body.find("<SOAP-ENV:Body>"), Repeat("<s id=\"z\"/>", kMany));
         return Exchange{Soap(body), DownloadedD()};
       }},
  };
  return cases;
}

// The parameter is an index into Cases(), so the test looks the case up itself.
class Hostile : public ::testing::TestWithParam<std::size_t> {};

TEST_P(Hostile, AnsweredAsOwed) {
  const Case& c = Cases()[GetParam()];
  // Made before the request is built, since the request may contain its paths, and alive until the
  // answer and the written files have been checked.
  Workspace ws;
  Exchange x = c.build(ws);
  // A ceiling other than the default marks the cases about memory running out. AddressSanitizer
  // reserves a huge address range for itself, so the program could not even start under such a
  // limit.
  if (kUnderAsan && x.ceilings.addressSpace != Ceilings{}.addressSpace)
    GTEST_SKIP() << "AddressSanitizer cannot run under an address-space ceiling";
  if (x.ceilings.addressSpace != Ceilings{}.addressSpace)
    NORVO_SKIP_ON_WINDOWS("memory runs out under an address-space ceiling (RLIMIT_AS)");
  RunAndCheck(x.request, x.expect, ws, x.ceilings);
}

// The range ends before the size of the table, so a case added to the table is run without any
// change here.
INSTANTIATE_TEST_SUITE_P(Requests, Hostile, ::testing::Range<std::size_t>(0, Cases().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                           return std::string(Cases()[info.param].name);
                         });

}  // namespace
