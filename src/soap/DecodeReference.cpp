// Reference resolution: only direct children of each ancestor are searched, nearest
// ancestor first, so a value placed beside the operation under the Body is found.
#include "soap/DecodeReference.h"

#include <string_view>

#include "soap/SoapEnvelopeNames.h"
#include "xml/XmlDocument.h"

namespace norvo {

namespace {

bool CarriesId(const XmlElement& candidate, std::string_view href) {
  const XmlAttribute* id = candidate.FindAttributeByNameOrLocalName(soapnames::kId);
  return id && href.size() == id->value.size() + 1 && href[0] == '#' &&
         href.substr(1) == id->value;
}

XmlElement* FindAmongChildren(const XmlElement& parent, std::string_view href) {
  for (const auto& child : parent.Children()) {
    XmlElement* e = child->AsElement();
    if (e && CarriesId(*e, href)) return e;
  }
  return nullptr;
}

}  // namespace

XmlElement& ResolveReference(const XmlElement& root, XmlElement& element) {
  const XmlAttribute* href = element.FindAttributeByNameOrLocalName(soapnames::kHref);
  if (!href || href->value.empty()) return element;
  const XmlElement* scope = &root;
  for (;;) {
    if (XmlElement* found = FindAmongChildren(*scope, href->value)) return *found;
    if (!scope->ParentElement()) break;
    scope = scope->ParentElement();
  }
  // The document itself: its only child is the document element.
  if (XmlElement* top = root.Document().DocumentElement(); top && CarriesId(*top, href->value))
    return *top;
  return element;
}

}  // namespace norvo
