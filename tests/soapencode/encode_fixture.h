// Shared pieces of the encoder tests: the start-up registry, a canonical form of element
// trees (names, namespaces, attributes in order, text; no writer whitespace choices) and
// one call of BuildResponse.
#pragma once

#include "support/ZoneScope.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "support/StartUpRegistry.h"
#include "service/InvContext.h"
#include "service/InvokeRegistry.h"
#include "soap/ResponseBody.h"
#include "soap/ResponseEncoder.h"
#include "xml/XmlParser.h"

namespace norvo::encodetest {

using testsupport::Interface;
using testsupport::kModuleOptions;
using testsupport::Transfer;

inline int MethodIndex(const TIntfEntry& intf, const std::string& name) {
  for (const TIntfMethEntry& m : intf.info->methods)
    if (m.name == name) return m.pos;
  throw std::runtime_error("no method " + name);
}

// One element and everything under it: "<qname {uri} attr="v" ...>children</>", text as
// 'text'. Declarations count as attributes; the parser lists them first.
inline void Canon(const XmlElement& e, std::string& out) {
  out.append("<").append(e.QualifiedName()).append(" {").append(e.NamespaceURI()).append("}");
  for (const XmlAttribute& a : e.Attributes())
    out.append(" ").append(a.name).append("=\"").append(a.value).append("\"");
  out += ">";
  for (const auto& child : e.Children()) {
    if (const XmlElement* c = child->AsElement())
      Canon(*c, out);
    else if (const XmlTextNode* t = child->AsTextNode())
      out.append("'").append(t->Data()).append("'");
  }
  out += "</>";
}

inline std::string CanonOf(const std::string& xml) {
  std::unique_ptr<XmlDocument> doc = ParseXml(xml);
  std::string out;
  if (doc->DocumentElement()) Canon(*doc->DocumentElement(), out);
  return out;
}

// The declarations every response and fault envelope opens with.
inline const std::string kEnvelopeOpen =
    R"(<SOAP-ENV:Envelope xmlns:SOAP-ENV="http://schemas.xmlsoap.org/soap/envelope/")"
    R"( xmlns:xsd="http://www.w3.org/2001/XMLSchema")"
    R"( xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance")"
    R"( xmlns:SOAP-ENC="http://schemas.xmlsoap.org/soap/encoding/">)";

// A response document with `response` inside the Body.
inline std::string ExpectedResponse(const std::string& response) {
  return "<?xml version=\"1.0\"?>" + kEnvelopeOpen +
         R"(<SOAP-ENV:Body SOAP-ENV:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/">)" +
         response + "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

// Runs BuildResponse for `method` of `intf` with `result` in the result slot.
inline TResponseBody Respond(const TIntfEntry& intf, const std::string& method, TValue result,
                             TSOAPConvertOptions options = kModuleOptions) {
  TInvContext ctx;
  TInvContext::CurrentScope scope(ctx);
  const int index = MethodIndex(intf, method);
  ctx.SetMethod(intf.info->methods[static_cast<std::size_t>(index)]);
  ctx.Result() = std::move(result);
  TResponseBody body;
  BuildResponse(intf, index, ctx, body, {}, options);
  return body;
}

// Runs BuildResponse for the one operation, "Get", of a test interface whose result is of
// `resultType`, into `body`.
inline constexpr std::string_view kGetNamespace = "urn:Test-ITest";
inline void RespondGet(const TTypeInfo* resultType, TValue result, TResponseBody& body) {
  TIntfMetaData info;
  info.name = "ITest";
  info.unitName = "Test";
  const TIntfMethEntry methods[] = {{"Get", 0, {}, resultType, {}}};
  info.methods = methods;
  TIntfEntry intf;
  intf.name = "ITest";
  intf.nameSpace = kGetNamespace;
  intf.info = &info;
  TInvContext ctx;
  ctx.SetMethod(info.methods[0]);
  ctx.Result() = std::move(result);
  BuildResponse(intf, 0, ctx, body, {}, kModuleOptions);
}

using norvo::ZoneScope;

}  // namespace norvo::encodetest
