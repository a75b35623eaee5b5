// Document settings, the per-document counter behind generated prefixes, and the storage
// the tree's nodes and names live in.
#include "xml/XmlDocument.h"

#include <cstring>

#include "xml/XmlParseObserver.h"

namespace norvo {

// Sets up documents and stores what their trees share: one arena copy per distinct name and URI.
// Both pools begin as short scanned lists and move to hash maps once a list is full; from then on
// a non-empty map shows that the move has happened. Recent prefix lookups sit in a small ring,
// stamped with the namespace epoch, so raising that one counter outdates them together. Texts,
// producers and diversions need destructors, so they are kept in lists outside the arena.
XmlDocumentOptions XmlDocumentOptions::Soap() { return XmlDocumentOptions{}; }

XmlDocumentOptions XmlDocumentOptions::Wsdl() {
  XmlDocumentOptions o;
  o.generatedPrefixBase = "ns";
  o.layout = XmlLayout::Indented;
  o.declarationEncoding = "utf-8";
  return o;
}

XmlDocument::XmlDocument(XmlDocumentOptions options) : options_(std::move(options)) {}

// The root has no parent, so up_ carries the document instead; isRoot_ tells XmlNode::Document()
// where to stop climbing.
XmlElement& XmlDocument::MakeRoot(const XmlName* name) {
  root_ = arena_.Make<XmlElement>(nullptr, name);
  root_->isRoot_ = true;
  root_->up_.document = this;
  return *root_;
}

XmlElement& XmlDocument::CreateDocumentElement(std::string_view qualifiedName,
                                               std::string_view namespaceURI) {
  std::string_view prefix, local;
  SplitQualifiedName(qualifiedName, prefix, local);
  XmlElement& root = MakeRoot(InternName(prefix, local, namespaceURI));
  // Needs the root in place first, since declaring a namespace reaches the document through it.
  if (!namespaceURI.empty()) root.DeclareNamespace(prefix, namespaceURI);
  return root;
}

// The counter is not reset, and a candidate may already be bound in the tree; GeneratePrefix
// checks for that and asks again.
std::string XmlDocument::NextGeneratedPrefixCandidate() {
  return options_.generatedPrefixBase + std::to_string(++prefixCounter_);
}

const XmlName* XmlDocument::InternName(std::string_view prefix, std::string_view localName,
                                       std::string_view namespaceURI) {
  const auto same = [&](const XmlName* n) {
    return n->localName == localName && n->prefix == prefix && n->namespaceURI == namespaceURI;
  };
  if (names_.empty()) {
    for (const XmlName* n : fewNames_)
      if (same(n)) return n;
  } else {
    // Must have the same order and separators as the stored piece below, or names in the map would
    // not be found.
    key_.assign(namespaceURI);
    key_ += '\x01';
    key_ += localName;
    key_ += '\x01';
    key_ += prefix;
    if (auto it = names_.find(key_); it != names_.end()) return it->second;
  }
  // One piece "uri \1 local \1 prefix", the parts views into it.
  const std::string_view stored = arena_.Concat({namespaceURI, "\x01", localName, "\x01", prefix});
  // For "urn:a", "Add" and "n" the piece has 11 bytes: the local name starts at 6 and the prefix
  // at 6 + 3 + 1 = 10.
  const std::size_t localAt = namespaceURI.size() + 1;
  XmlName* name = arena_.Make<XmlName>();
  name->namespaceURI = InternURI(stored.substr(0, namespaceURI.size()));
  name->localName = stored.substr(localAt, localName.size());
  name->prefix = stored.substr(localAt + localName.size() + 1);
  KeepName(name);
  return name;
}

void XmlDocument::KeepName(const XmlName* name) {
  // An empty prefix still points at the end of the piece, so the end is found for it too.
  const auto keyOf = [](const XmlName* n) {
    // The name's stored piece, found from its local name (the URI view may be an
    // earlier copy).
    const char* end = n->prefix.data() + n->prefix.size();
    const char* begin = n->localName.data() - 1 - n->namespaceURI.size();
    return std::string_view(begin, static_cast<std::size_t>(end - begin));
  };
  if (names_.empty() && fewNames_.size() < kFew) {
    fewNames_.push_back(name);
    return;
  }
  // The 17th name moves the first 16 to the map.
  if (names_.empty()) {
    names_.reserve(2 * kFew);
    for (const XmlName* n : fewNames_) names_.emplace(keyOf(n), n);
    fewNames_.clear();
  }
  names_.emplace(keyOf(name), name);
}

// The URI is compared exactly here; another spelling in case just misses. Unused slots have epoch
// 0, which is below the starting epoch of 1.
const XmlDocument::PrefixLookup* XmlDocument::FindPrefixLookup(
    const XmlElement* scope, std::string_view namespaceURI, bool allowDefault) const noexcept {
  for (const PrefixLookup& l : prefixLookups_)
    if (l.scope == scope && l.epoch == namespaceEpoch_ && l.allowDefault == allowDefault &&
        std::string_view(l.uri, l.uriSize) == namespaceURI)
      return &l;
  return nullptr;
}

void XmlDocument::KeepPrefixLookup(const XmlElement* scope, std::string_view namespaceURI,
                                   bool allowDefault, bool found,
                                   std::string_view prefix) noexcept {
  // Longer URIs do not fit the slot and are searched for again at every lookup.
  if (namespaceURI.size() > sizeof(PrefixLookup::uri)) return;
  PrefixLookup& l = prefixLookups_[nextPrefixLookup_++ % prefixLookups_.size()];
  l.scope = scope;
  l.epoch = namespaceEpoch_;
  l.allowDefault = allowDefault;
  l.found = found;
  // Just a view is kept, so the prefix must outlive the entry; LookupPrefix passes part of an
  // attribute's name.
  l.prefix = prefix;
  l.uriSize = static_cast<std::uint8_t>(namespaceURI.size());
  std::memcpy(l.uri, namespaceURI.data(), namespaceURI.size());
}

std::string_view XmlDocument::InternURI(std::string_view namespaceURI) {
  if (namespaceURI.empty()) return {};
  if (uris_.empty()) {
    for (std::string_view u : fewURIs_)
      if (u == namespaceURI) return u;
  } else if (auto it = uris_.find(namespaceURI); it != uris_.end()) {
    return it->second;
  }
  const std::string_view stored = arena_.Copy(namespaceURI);
  if (uris_.empty() && fewURIs_.size() < kFew) {
    fewURIs_.push_back(stored);
    return stored;
  }
  if (uris_.empty()) {
    for (std::string_view u : fewURIs_) uris_.emplace(u, u);
    fewURIs_.clear();
  }
  uris_.emplace(stored, stored);
  return stored;
}

std::string* XmlDocument::KeepText(std::string text) {
  // Adding to a forward_list does not move its other items, so pointers handed out earlier stay
  // valid.
  texts_.push_front(std::move(text));
  return &texts_.front();
}

const std::shared_ptr<const XmlTextProducer>* XmlDocument::KeepProducer(
    std::shared_ptr<const XmlTextProducer> producer) {
  producers_.push_front(std::move(producer));
  return &producers_.front();
}

const std::shared_ptr<XmlTextDiversion>* XmlDocument::KeepDiversion(
    std::shared_ptr<XmlTextDiversion> diversion) {
  diversions_.push_front(std::move(diversion));
  return &diversions_.front();
}

}  // namespace norvo
