// Shared pieces of the request decoder tests: the start-up registry, envelope builders
// and one call of DecodeRequest that reports what it selected, read or raised.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/StartUpRegistry.h"
#include "service/InvContext.h"
#include "service/InvokeRegistry.h"
#include "service/Remotable.h"
#include "soap/RequestDecoder.h"

namespace norvo::decodetest {

using testsupport::Interface;
using testsupport::kModuleOptions;
using testsupport::Transfer;

// The usual client prefixes, declared on the Envelope.
inline constexpr const char kEnvelopeDecls[] =
    R"( xmlns:SOAP-ENV="http://schemas.xmlsoap.org/soap/envelope/")"
    R"( xmlns:xsd="http://www.w3.org/2001/XMLSchema")"
    R"( xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance")"
    R"( xmlns:SOAP-ENC="http://schemas.xmlsoap.org/soap/encoding/")";

// A request whose Envelope children are `content` as written.
inline std::string Envelope(const std::string& content, const std::string& envelopeAttrs = "") {
  return std::string("<?xml version=\"1.0\"?><SOAP-ENV:Envelope") + kEnvelopeDecls +
         envelopeAttrs + ">" + content + "</SOAP-ENV:Envelope>";
}

// A request with `body` inside SOAP-ENV:Body, after an optional Header.
inline std::string Request(const std::string& body, const std::string& header = "") {
  std::string content;
  if (!header.empty()) content += "<SOAP-ENV:Header>" + header + "</SOAP-ENV:Header>";
  return Envelope(content + "<SOAP-ENV:Body>" + body + "</SOAP-ENV:Body>");
}

// An operation element in the interface's namespace holding `params`.
inline std::string Operation(const std::string& name, const std::string& params) {
  return "<NS1:" + name + " xmlns:NS1=\"urn:NorvoTransferIntf-INorvoTransfer\">" + params +
         "</NS1:" + name + ">";
}

struct Outcome {
  int operation = -1;
  TValueList args;  // the slots as decoding left them, also after a failure
  std::optional<std::string> error;
  std::string faultCode;  // of an ERemotableException
  bool remotable = false;

  const std::string& Text(std::size_t i) const { return args.at(i).As<std::string>(); }
  std::string Bytes(std::size_t i) const {
    const TByteDynArray& b = args.at(i).As<TByteDynArray>();
    return std::string(b.begin(), b.end());
  }
};

inline Outcome Decode(const std::string& request, const TIntfEntry& intf = Transfer(),
                      TSOAPConvertOptions options = kModuleOptions) {
  Outcome out;
  TInvContext ctx;
  TInvContext::CurrentScope scope(ctx);
  THeaderList headers;
  try {
    out.operation = DecodeRequest(std::string(request), intf, ctx, headers, options);
  } catch (const ERemotableException& e) {
    out.error = e.Message();
    out.faultCode = e.FaultCode();
    out.remotable = true;
  } catch (const Exception& e) {
    out.error = e.Message();
  }
  EXPECT_TRUE(headers.empty());
  out.args = ctx.Args();
  return out;
}

}  // namespace norvo::decodetest
