// Request decoding: envelope checks, header entries, operation selection from the first
// element of the Body, and the parameter values of the selected operation. Only the
// elements the operation needs are read.
#include "soap/RequestDecoder.h"

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "platform/Text.h"
#include "service/XmlNames.h"
#include "soap/DecodeByteArray.h"
#include "soap/DecodeEncodingStyle.h"
#include "soap/DecodeErrors.h"
#include "soap/DecodeHeaders.h"
#include "soap/DecodeReference.h"
#include "soap/ScalarText.h"
#include "soap/SoapEnvelopeNames.h"
#include "soap/StreamedParameters.h"
#include "soap/AttachmentFile.h"
#include "xml/XmlParser.h"

namespace norvo {

namespace {

constexpr const char kInvalidRequest[] = "Invalid SOAP request";

// IsElement() adds 1 or 0, so white space text between the parameter elements does not disturb the
// count.
std::size_t CountChildElements(const XmlElement& element) {
  std::size_t n = 0;
  for (const auto& child : element.Children()) n += child->IsElement();
  return n;
}

// Pure output parameters are left out because a caller sends no element for them; counting them
// would make SelectMethod miss the right overload.
std::size_t CountInputParams(const TIntfMethEntry& method) {
  std::size_t n = 0;
  for (const TIntfParamEntry& p : method.params) n += !p.IsOut();
  return n;
}

// The operation named by the operation element, ignoring case; among overloads the one
// whose input parameter count equals the element's child element count is preferred.
const TIntfMethEntry& SelectMethod(const TIntfEntry& intf, const XmlElement& operation) {
  const TIntfMetaData& info = *intf.info;
  // The element carries the external name, while info.methods is searched by the internal one, so
  // the name is translated first.
  const std::string internal = InvRegistry().GetMethInternalName(info, operation.LocalName());
  std::vector<const TIntfMethEntry*> candidates;
  for (const TIntfMethEntry& m : info.methods)
    if (SameText(m.name, internal)) candidates.push_back(&m);
  // With overloads of one and two inputs, an operation element with two children picks the second.
  // If no count fits, the full candidate list stays and the check below raises. A sole candidate
  // is not tested for its count, so a request may leave parameters out.
  if (candidates.size() > 1) {
    const std::size_t sent = CountChildElements(operation);
    std::vector<const TIntfMethEntry*> matching;
    for (const TIntfMethEntry* m : candidates)
      if (CountInputParams(*m) == sent) matching.push_back(m);
    if (!matching.empty()) candidates = std::move(matching);
  }
  // Both no match and more than one remaining match end here, so an ambiguous overload is never
  // picked by declaration order.
  if (candidates.size() != 1)
    throw ESOAPDomConvertError("No method named '" + std::string(operation.LocalName()) +
                               "' is supported by interface '" + std::string(intf.name) + "'");
  return *candidates.front();
}

// First element child whose local name equals the parameter's external name, ignoring case.
XmlElement* FindParamElement(const XmlElement& operation, std::string_view externalName) {
  // With duplicate elements the first one wins, and the later ones are ignored.
  for (const auto& child : operation.Children()) {
    XmlElement* e = child->AsElement();
    if (e && SameText(e->LocalName(), externalName)) return e;
  }
  return nullptr;
}

bool IsByteArray(const TTypeInfo& type) {
  return type.kind == TTypeKind::tkDynArray && type.elementType &&
         type.elementType->ordType == TOrdType::otUByte;
}

// The bytes of the attachment that an unresolved href names, or nullptr.
std::shared_ptr<TReceivedBytes> AttachmentBytes(const XmlElement& element,
                                                const TReceivedAttachments* attachments) {
  if (!attachments) return nullptr;
  // A missing or empty href gives nullptr, as does one that names no usable attachment; the caller
  // then reads the element's own content instead.
  const XmlAttribute* href = element.FindAttributeByNameOrLocalName(soapnames::kHref);
  if (!href || href->value.empty()) return nullptr;
  const TReceivedAttachment* attachment = FindAttachment(*attachments, href->value);
  return attachment ? TReceivedBytes::InFile(attachment->file->Path()) : nullptr;
}

TValue ReadParamValue(const TIntfParamEntry& param, XmlElement& element,
                      const XmlElement& operation, TSOAPConvertOptions options,
                      const TReceivedAttachments* attachments) {
  // References are resolved before the type is looked at, so each kind below reads from the
  // element that really holds the content. `element` is kept beside `data` to tell whether a
  // reference was followed.
  XmlElement& data = ResolveReference(operation, element);
  const TTypeInfo& type = *param.type;
  switch (type.kind) {
    case TTypeKind::tkString:
    case TTypeKind::tkLString:
      // The text as it stands: neither xsi:type nor xsi:nil is consulted.
      return TValue(TextToString(ElementValueText(data)));
    case TTypeKind::tkWString:
      return TValue(ElementValueText(data));
    default:
      if (IsByteArray(type)) {
        // An href that no element of the envelope answers may name an attachment.
        if (&data == &element)
          if (std::shared_ptr<TReceivedBytes> bytes = AttachmentBytes(element, attachments))
            return TValue(std::move(bytes));
        // Reached when the reference led to another element of the envelope, or when the element
        // names no attachment and carries its bytes itself.
        return ReadByteArrayValue(data, operation, options);
      }
      // No served operation takes anything else; refuse rather than call with a guess.
      throw ESOAPDomConvertError("Parameter '" + std::string(param.name) + "' of type " +
                                 std::string(type.name) +
                                 " cannot be read from a request");
  }
}

// Selects the operation and fills the slots of the parameters present. Returns false when
// the Body has no element child.
bool DecodeBody(const XmlElement& body, const TIntfEntry& intf, TInvContext& ctx,
                TSOAPConvertOptions options, const TReceivedAttachments* attachments,
                int& selected) {
  XmlElement* operation = body.FirstChildElement();
  if (!operation) return false;
  // The encoding style is checked from the outside in: DecodeDocument has done the envelope by
  // now, this does the operation, and the loop does each parameter element before its value is
  // read.
  CheckEncodingStyle(*operation);
  const TIntfMethEntry& method = SelectMethod(intf, *operation);
  // Must come before the loop, which stores into the argument slots under the same indexes as
  // method.params.
  ctx.SetMethod(method);
  // The distance from the start of the methods vector is the index. This works only because
  // SelectMethod returns a reference into that vector; a reference to a copy would give a
  // meaningless number.
  selected = static_cast<int>(&method - intf.info->methods.data());
  for (std::size_t i = 0; i < method.params.size(); ++i) {
    const TIntfParamEntry& param = method.params[i];
    // An unnamed parameter cannot be matched with an element. Skipping it leaves its slot alone
    // and does not shift the later ones.
    if (param.name.empty()) continue;
    const std::string externalName =
        InvRegistry().GetParamExternalName(*intf.info, method.name, param.name);
    XmlElement* element = FindParamElement(*operation, externalName);
    if (!element) continue;  // keeps its empty value
    CheckEncodingStyle(*element);
    ctx.Args()[i] = ReadParamValue(param, *element, *operation, options, attachments);
  }
  return true;
}

// Declared ahead because the overloads below call it; the definition follows in the reopened
// unnamed namespace.
int DecodeDocument(const XmlDocument& document, const TIntfEntry& intf, TInvContext& ctx,
                   THeaderList& inHeaders, TSOAPConvertOptions options,
                   const TReceivedAttachments* attachments);

}  // namespace

int DecodeRequest(std::string&& body, const TIntfEntry& intf, TInvContext& ctx,
                  THeaderList& inHeaders, TSOAPConvertOptions options,
                  const TReceivedAttachments* attachments) {
  // The text is moved into the parser, so `body` must not be used after this line.
  std::unique_ptr<XmlDocument> doc = ParseXmlReleasing(std::move(body));
  return DecodeDocument(*doc, intf, ctx, inHeaders, options, attachments);
}

int DecodeRequest(XmlInput& body, std::uint64_t sizeHint, const TIntfEntry& intf,
                  TInvContext& ctx, THeaderList& inHeaders, TSOAPConvertOptions options) {
  // The observer is created before the document and lives until decoding has ended, so whatever it
  // took out of the parse is still there when DecodeDocument reads the parameters.
  TStreamedParameters streamed(intf, options, TemporaryDirectory());
  std::unique_ptr<XmlDocument> doc = ParseXmlStream(body, sizeHint, &streamed);
  return DecodeDocument(*doc, intf, ctx, inHeaders, options, nullptr);
}

int DecodeRequest(XmlInput& body, std::uint64_t sizeHint, const std::function<void()>& afterParse,
                  const TReceivedAttachments* attachments, const TIntfEntry& intf,
                  TInvContext& ctx, THeaderList& inHeaders, TSOAPConvertOptions options) {
  TStreamedParameters streamed(intf, options, TemporaryDirectory());
  std::unique_ptr<XmlDocument> doc;
  // The failure is held back instead of leaving at once, because the rest of the multipart body
  // still has to be read by afterParse.
  std::exception_ptr parseFailure;
  try {
    doc = ParseXmlStream(body, sizeHint, &streamed);
  } catch (...) {
    parseFailure = std::current_exception();
  }
  // An exception from afterParse leaves from here and replaces a stored parse failure. It must run
  // before DecodeDocument, which looks up hrefs in the attachments it fills.
  afterParse();
  // `doc` is null after a failed parse, so this has to come before it is dereferenced.
  if (parseFailure) std::rethrow_exception(parseFailure);
  return DecodeDocument(*doc, intf, ctx, inHeaders, options, attachments);
}

namespace {

int DecodeDocument(const XmlDocument& document, const TIntfEntry& intf, TInvContext& ctx,
                   THeaderList& inHeaders, TSOAPConvertOptions options,
                   const TReceivedAttachments* attachments) {
  const XmlDocument* doc = &document;
  // Cleared when decoding ends, whether it succeeds or fails.
  TReferenceIndexScope references;
  // Name and namespace must match exactly, case included. An envelope without child nodes is
  // refused with the same message.
  const XmlElement* envelope = doc->DocumentElement();
  if (!envelope || envelope->LocalName() != soapnames::kEnvelope ||
      envelope->NamespaceURI() != kSoapEnvelopeNamespace || envelope->ChildCount() == 0)
    throw ESOAPDomConvertError(kInvalidRequest);

  bool bodySeen = false;
  bool operationSelected = false;
  int selected = -1;
  // Children are handled in document order and told apart by local name alone; those that are
  // neither Header nor Body are passed over.
  for (const auto& child : envelope->Children()) {
    const XmlElement* element = child->AsElement();
    if (!element) continue;
    if (element->LocalName() == soapnames::kHeader) {
      DecodeHeader(*envelope, *element, inHeaders);
    } else if (element->LocalName() == soapnames::kBody) {
      if (bodySeen) throw ESOAPDomConvertError("Multiple body elements not supported");
      bodySeen = true;
      // Checked only once a Body turns up, so header entries that precede it are decoded first.
      CheckEncodingStyle(*envelope);
      operationSelected = DecodeBody(*element, intf, ctx, options, attachments, selected);
    }
  }
  // Covers both an envelope without a Body and a Body without an element child. Past this point
  // `selected` has been set, so -1 is never returned.
  if (!operationSelected)
    throw ESOAPDomConvertError("Invalid SOAP request: the Body names no operation");
  return selected;
}

}  // namespace

}  // namespace norvo
