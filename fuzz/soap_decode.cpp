// Fuzz target: request envelopes through DecodeRequest, against the interfaces the program
// registers at start-up. The first byte picks the interface (bit 0: INorvoTransfer or
// IWSDLPublish) and the converter options (bit 1 clears soTryAllSchema); the rest is the
// body. Large bodies, which only the CGI target builds, would slow this one down a hundred
// times. Checked:
//   - decoding selects an operation of the interface and prepares one slot per parameter,
//     or fails with one of the service's exceptions (class and message), never another;
//   - the fault envelope written for a failure, and the fallback fault, are well-formed
//     XML, whatever bytes of the request the message quotes;
//   - the parser reads the body alike when it keeps the bytes and when it takes them
//     over, and what it read serialises to well-formed XML;
//   - a parser kept from the previous input's parse (as a FastCGI server keeps it) reads
//     the body as a new parser does.
#include <memory>
#include <string>

#include "FuzzSupport.h"
#include "host/UWM.h"
#include "service/InvContext.h"
#include "service/InvokeRegistry.h"
#include "soap/ConverterOptions.h"
#include "soap/FaultWriter.h"
#include "soap/RequestDecoder.h"
#include "soap/ResponseBody.h"
#include "xml/XmlParser.h"
#include "xml/XmlParserReuse.h"
#include "xml/XmlWriter.h"

using namespace norvo;
using namespace norvo::fuzz;

namespace {

const TIntfEntry* transfer = nullptr;
const TIntfEntry* publisher = nullptr;

void CheckWellFormed(const std::string& xml, const char* what) {
  try {
    ParseXml(xml);
  } catch (const EDOMParseError& e) {
    FUZZ_CHECK(false, "%s is not well-formed: %s\n%s", what, Printable(e.Message()).c_str(),
               Printable(xml).c_str());
  }
}

// expat's Latin-1 table takes "\xAA", "\xB5" and "\xBA" (ordinal indicators, micro sign)
// for name characters, where XML's name rules and expat's own UTF-8 tables do not: a name
// read from a Latin-1 document may not parse once written as UTF-8. The check replaces
// them by a letter that is a name character in both (in text either is plain text).
std::string WithoutLatin1OnlyNameLetters(std::string xml) {
  for (std::size_t i = 0; i + 1 < xml.size(); ++i) {
    if (xml[i] == '\xC2' && (xml[i + 1] == '\xAA' || xml[i + 1] == '\xB5' || xml[i + 1] == '\xBA')) {
      xml[i] = '\xC3';
      xml[i + 1] = '\x80';
    }
  }
  return xml;
}

// Both parser entries agree, and a parsed tree writes out as a document that parses.
void CheckParser(std::string_view body) {
  std::unique_ptr<XmlDocument> kept, taken;
  std::string keptError = "-", takenError = "-";
  try {
    kept = ParseXml(body);
  } catch (const EDOMParseError& e) {
    keptError = e.Message();
  }
  try {
    taken = ParseXmlReleasing(std::string(body));
  } catch (const EDOMParseError& e) {
    takenError = e.Message();
  }
  static std::string previous;
  std::unique_ptr<XmlDocument> reused;
  std::string reusedError = "-";
  {
    XmlParserReuse reuse;
    try {
      ParseXml(previous);
    } catch (const EDOMParseError&) {
    }
    try {
      reused = ParseXml(body);
    } catch (const EDOMParseError& e) {
      reusedError = e.Message();
    }
  }
  previous.assign(body);
  FUZZ_CHECK(keptError == takenError, "parsers differ: '%s' against '%s'",
             Printable(keptError).c_str(), Printable(takenError).c_str());
  FUZZ_CHECK(keptError == reusedError, "the kept parser differs: '%s' against '%s'",
             Printable(keptError).c_str(), Printable(reusedError).c_str());
  if (!kept) return;
  const std::string written = SerializeXml(*kept);
  FUZZ_CHECK(written == SerializeXml(*taken), "parsed trees differ");
  FUZZ_CHECK(written == SerializeXml(*reused), "the kept parser's tree differs");
  CheckWellFormed(WithoutLatin1OnlyNameLetters(written), "the parsed request written again");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  RegisterUnits();
  for (const TIntfEntry& e : InvRegistry().Interfaces()) {
    if (e.name == "INorvoTransfer") transfer = &e;
    if (e.name == "IWSDLPublish") publisher = &e;
  }
  FUZZ_CHECK(transfer && publisher, "interfaces not registered");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const TIntfEntry& intf = data[0] & 1 ? *publisher : *transfer;
  TSOAPConvertOptions options = soSendMultiRefObj | soTryAllSchema;
  if (data[0] & 2) options &= ~soTryAllSchema;
  const std::string_view body = AsText(data + 1, size - 1);

  TInvContext ctx;
  TInvContext::CurrentScope scope(ctx);
  THeaderList headers;
  try {
    const int operation = DecodeRequest(std::string(body), intf, ctx, headers, options);
    const auto& methods = intf.info->methods;
    FUZZ_CHECK(operation >= 0 && static_cast<size_t>(operation) < methods.size(),
               "operation %d of %zu", operation, methods.size());
    FUZZ_CHECK(ctx.Method() == &methods[operation], "context holds another operation");
    FUZZ_CHECK(ctx.Args().size() == methods[operation].params.size(), "%zu slots for %zu parameters",
               ctx.Args().size(), methods[operation].params.size());
    FUZZ_CHECK(headers.empty(), "a header object without a registered header class");
  } catch (const Exception& e) {
    FUZZ_CHECK(!e.Message().empty(), "%s without a message", e.ClassName());
    TResponseBody fault;
    BuildFault(e, fault, options);
    CheckWellFormed(fault.Text(), "the fault envelope");
    CheckWellFormed(FallbackFault(e.what()), "the fallback fault");
  } catch (const std::exception& e) {
    FUZZ_CHECK(false, "decoding raised a foreign exception: %s", e.what());
  }

  CheckParser(body);
  return 0;
}
