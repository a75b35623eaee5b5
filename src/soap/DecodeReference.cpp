// Reference resolution: only direct children of each ancestor are searched, nearest
// ancestor first, so a value placed beside the operation under the Body is found.
#include "soap/DecodeReference.h"

#include <memory>
#include <string_view>
#include <unordered_map>

#include "soap/SoapEnvelopeNames.h"
#include "xml/XmlDocument.h"

namespace norvo {

namespace {

// The value of an element's "id" attribute (the first by name or local name), if any.
const XmlAttribute* IdOf(const XmlElement& candidate) {
  return candidate.FindAttributeByNameOrLocalName(soapnames::kId);
}

bool CarriesId(const XmlElement& candidate, std::string_view href) {
  const XmlAttribute* id = IdOf(candidate);
  return id && href.size() == id->value.size() + 1 && href[0] == '#' &&
         href.substr(1) == id->value;
}

XmlElement* ScanChildren(const XmlElement& parent, std::string_view href) {
  for (const auto& child : parent.Children()) {
    XmlElement* e = child->AsElement();
    if (e && CarriesId(*e, href)) return e;
  }
  return nullptr;
}

}  // namespace

// Per searched element: each id among its children, mapped to the first child carrying it.
struct TReferenceIndexScope::Index {
  std::unordered_map<const XmlElement*, std::unordered_map<std::string_view, XmlElement*>> byParent;

  XmlElement* Find(const XmlElement& parent, std::string_view href) {
    auto [it, added] = byParent.try_emplace(&parent);
    if (added) {
      for (const auto& child : parent.Children())
        if (XmlElement* e = child->AsElement())
          if (const XmlAttribute* id = IdOf(*e)) it->second.try_emplace(id->value, e);
    }
    if (href.empty() || href[0] != '#') return nullptr;
    auto found = it->second.find(href.substr(1));
    return found == it->second.end() ? nullptr : found->second;
  }
};

namespace {
thread_local TReferenceIndexScope::Index* currentIndex = nullptr;

XmlElement* FindAmongChildren(const XmlElement& parent, std::string_view href) {
  return currentIndex ? currentIndex->Find(parent, href) : ScanChildren(parent, href);
}
}  // namespace

TReferenceIndexScope::TReferenceIndexScope()
    : index_(std::make_unique<Index>()), outer_(currentIndex) {
  currentIndex = index_.get();
}

TReferenceIndexScope::~TReferenceIndexScope() { currentIndex = outer_; }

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
