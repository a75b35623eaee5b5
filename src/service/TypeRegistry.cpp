// Registration and lookup rules of the type registry; first entry wins in both directions.
#include "service/TypeRegistry.h"

#include "platform/ProcessLifetime.h"
#include "service/BuiltInTypes.h"
#include "service/XmlNames.h"

namespace norvo {

// Keeps the registered types as a list of blocks, each a view of a constant table or of one entry
// made at run time, and searches them in order. Writing looks up a descriptor and registers it if
// it is unknown; reading looks up a namespace and name. Public calls that search or change the
// lists take the recursive lock, which lets a lookup register a type while it holds it. EndStartUp
// marks the list sizes and ForgetRequestEntries cuts back to them. By default kByteDynArray is
// named TByteDynArray in "urn:Types", and kInteger is Integer in plain "urn:".
TXmlTypeName DefaultXmlName(const TTypeInfo* type) {
  switch (type->kind) {
    case TTypeKind::tkClass:
    case TTypeKind::tkDynArray:
    case TTypeKind::tkEnumeration:
      return {"urn:" + std::string(type->unitName), std::string(type->name)};
    default:
      return {"urn:", std::string(type->name)};
  }
}

// ---- TRemRegEntries ------------------------------------------------------------------

TRemRegEntries::Iterator::Iterator(const TRemotableTypeRegistry* registry, std::size_t block,
                                   std::size_t index)
    : registry_(registry), block_(block), index_(index) {
  SkipEmpty();
}

// Keeps the iterator either on a real entry or exactly at end(), so that begin() equals end() when
// there are no entries and operator* needs no check of its own.
void TRemRegEntries::Iterator::SkipEmpty() {
  const auto& blocks = registry_->blocks_;
  while (block_ < blocks.size() && index_ == blocks[block_].size()) {
    ++block_;
    // Equality compares the index too, so it must be 0 once the last block is passed, or the loop
    // would never meet end().
    index_ = 0;
  }
}

const TRemRegEntry& TRemRegEntries::Iterator::operator*() const {
  return registry_->blocks_[block_][index_];
}

TRemRegEntries::Iterator& TRemRegEntries::Iterator::operator++() {
  ++index_;
  SkipEmpty();
  return *this;
}

TRemRegEntries::Iterator TRemRegEntries::begin() const { return {registry_, 0, 0}; }

TRemRegEntries::Iterator TRemRegEntries::end() const {
  return {registry_, registry_->blocks_.size(), 0};
}

std::size_t TRemRegEntries::size() const {
  std::size_t n = 0;
  for (const auto& block : registry_->blocks_) n += block.size();
  return n;
}

// Walks the blocks, taking off the size of each one passed: with blocks of 16 and 1 entries, index
// 16 becomes 0 in the second block. The cost grows with the number of blocks.
const TRemRegEntry& TRemRegEntries::operator[](std::size_t i) const {
  for (const auto& block : registry_->blocks_) {
    if (i < block.size()) return block[i];
    i -= block.size();
  }
  return registry_->blocks_.back().back();  // out of range: the last entry
}

// ---- TRemotableTypeRegistry ----------------------------------------------------------

TRemotableTypeRegistry::TRemotableTypeRegistry() { RegisterTable(BuiltInTypeEntries()); }

TRemotableTypeRegistry& RemTypeRegistry() {
  static ProcessLifetime<TRemotableTypeRegistry> registry;
  return *registry;
}

// A second call moves the mark forward, so entries added since the first call would then be kept.
void TRemotableTypeRegistry::EndStartUp() noexcept {
  std::lock_guard guard(lock_);
  startUp_ = TStartUpSizes{blocks_.size(), runTimeEntries_.size(), texts_.size()};
}

void TRemotableTypeRegistry::ForgetRequestEntries() noexcept {
  std::lock_guard guard(lock_);
  if (!startUp_) return;
  // Cut from the user to the used: blocks point to run-time entries, and those view the texts.
  // Names that TypeInfoToXSDView returned for a forgotten entry must not be used after this.
  blocks_.truncate(startUp_->blocks);
  runTimeEntries_.truncate(startUp_->runTimeEntries);
  texts_.truncate(startUp_->texts);
  lastWritten_ = nullptr;  // may point to a forgotten entry
  lastWrittenEntry_ = nullptr;
}

bool TRemotableTypeRegistry::HasRunTimeEntry(const TTypeInfo* type, std::string_view name) const {
  for (const TRemRegEntry& e : runTimeEntries_)
    if (e.type == type && e.name == name) return true;
  return false;
}

// Adds the table as one block, or as several around the entries left out. If entry 2 of 5 is a
// repeat, the blocks are entries 0 to 1 and 3 to 4.
void TRemotableTypeRegistry::RegisterTable(std::span<const TRemRegEntry> table) {
  std::lock_guard guard(lock_);
  for (const auto& block : blocks_)
    if (block.data() == table.data()) return;
  // The constant tables share no type with each other, so only entries made while the
  // program runs can make one of the table's entries a repeat.
  std::size_t from = 0;
  if (!runTimeEntries_.empty())
    for (std::size_t i = 0; i < table.size(); ++i)
      if (HasRunTimeEntry(table[i].type, table[i].name)) {
        // The test avoids an empty block when a repeat comes first or follows another repeat.
        if (i > from) blocks_.push_back(table.subspan(from, i - from));
        from = i + 1;
      }
  if (from < table.size()) blocks_.push_back(table.subspan(from));
  // The remembered answer may rest on a match by kind and name only; a new entry for that very
  // descriptor must now win over it.
  lastWritten_ = nullptr;
}

void TRemotableTypeRegistry::Register(const TTypeInfo* type, std::string_view uri,
                                      std::string_view name, std::string_view extName,
                                      bool isScalar, TObjMultiOptions multiRef) {
  std::lock_guard guard(lock_);
  // Same type under the same name, or the same type when no name is given: nothing to do.
  const std::string_view xmlName = name.empty() ? type->name : name;
  // With a name given, a type may gain a second entry under another name. Writing still uses the
  // first entry, while reading can find either name.
  if (FindFirst([&](const TRemRegEntry& e) {
        return e.type == type && (name.empty() || e.name == xmlName);
      }))
    return;
  TRemRegEntry entry;
  entry.type = type;
  // The entry holds only views and the caller's texts may be temporary, so each text is copied
  // into texts_ first.
  entry.uri = uri.empty() ? Keep(DefaultXmlName(type).uri) : Keep(std::string(uri));
  entry.name = Keep(std::string(xmlName));
  entry.extName = Keep(std::string(extName));
  entry.isScalar = isScalar;
  entry.multiRef = multiRef;
  const TRemRegEntry& added = runTimeEntries_.push_back(entry);
  // The block must point to the stored entry, not to the local one, which is gone when this method
  // returns.
  blocks_.push_back(std::span<const TRemRegEntry>(&added, 1));
  lastWritten_ = nullptr;
}

std::string_view TRemotableTypeRegistry::Keep(std::string text) {
  return texts_.push_back(std::move(text));
}

// The class's typeInfo must be set, because the entry is made for that descriptor and its names
// supply the defaults.
void TRemotableTypeRegistry::RegisterXSClass(const TClassInfo& cls, std::string_view uri,
                                             std::string_view name, std::string_view extName,
                                             bool isScalar, TObjMultiOptions multiRef) {
  Register(cls.typeInfo, uri, name, extName, isScalar, multiRef);
}

void TRemotableTypeRegistry::RegisterXSInfo(const TTypeInfo* type, std::string_view uri,
                                            std::string_view name, std::string_view extName) {
  Register(type, uri, name, extName, false, TObjMultiOptions::ocDefault);
}

// The caller must hold the lock, since even this const lookup changes the remembered answer. The
// exact descriptor is tried first, then one of equal kind and name, so a second "TByteDynArray"
// array descriptor finds the entry of the first. Classes need the exact descriptor. A miss is not
// remembered.
const TRemRegEntry* TRemotableTypeRegistry::FindWriting(const TTypeInfo* type) const {
  if (type == lastWritten_) return lastWrittenEntry_;
  const TRemRegEntry* found = FindFirst([type](const TRemRegEntry& e) { return e.type == type; });
  // A descriptor of the same kind and name stands for the same type.
  if (!found && type->kind != TTypeKind::tkClass)
    found = FindFirst([type](const TRemRegEntry& e) {
      return e.type->kind == type->kind && e.type->name == type->name;
    });
  if (found) {
    lastWritten_ = type;
    lastWrittenEntry_ = found;
  }
  return found;
}

bool TRemotableTypeRegistry::IsRegistered(const TTypeInfo* type) const {
  std::lock_guard guard(lock_);
  return FindWriting(type) != nullptr;
}

TXmlTypeName TRemotableTypeRegistry::TypeInfoToXSD(const TTypeInfo* type) {
  const TXmlTypeNameView view = TypeInfoToXSDView(type);
  return {std::string(view.uri), std::string(view.name)};
}

TXmlTypeNameView TRemotableTypeRegistry::TypeInfoToXSDView(const TTypeInfo* type) {
  std::lock_guard guard(lock_);
  const TRemRegEntry* e = FindWriting(type);
  if (!e) {
    Register(type, "", "", "", false, TObjMultiOptions::ocDefault);
    // No entry has this type, or FindWriting would have found it, so Register cannot have returned
    // early and the last run-time entry is the new one.
    e = &runTimeEntries_.back();
  }
  // The external name replaces the registered one for classes only; for other kinds it is ignored
  // here.
  const std::string_view name =
      type->kind == TTypeKind::tkClass && !e->extName.empty() ? e->extName : e->name;
  return {e->uri, name};
}

const TTypeInfo* TRemotableTypeRegistry::XSDToTypeInfo(std::string_view uri,
                                                       std::string_view name) const {
  std::lock_guard guard(lock_);
  if (const TRemRegEntry* e = FindFirst(
          [&](const TRemRegEntry& e) { return e.name == name && e.uri == uri; }))
    return e->type;
  // Either Base64 name in the schema namespace finds the byte array.
  if (uri == kXsdNamespace && (name == "base64Binary" || name == "bin.base64")) {
    // Tries base64Binary first, whichever name was asked for, and compares the name alone, so the
    // entry may stand in another namespace.
    for (std::string_view alt : {"base64Binary", "bin.base64"})
      if (const TRemRegEntry* e = FindFirst([alt](const TRemRegEntry& e) { return e.name == alt; }))
        return e->type;
  }
  return nullptr;
}

// Only the first entry of exactly this descriptor is consulted. With no mapping the caller's own
// view comes back, so the result lasts only as long as that text.
std::string_view TRemotableTypeRegistry::GetExternalPropName(const TTypeInfo* type,
                                                             std::string_view internal) const {
  std::lock_guard guard(lock_);
  if (const TRemRegEntry* e = FindFirst([type](const TRemRegEntry& e) { return e.type == type; }))
    for (const TExternalName& m : e->memberExtNames)
      if (m.internal == internal) return m.external;
  return internal;
}

}  // namespace norvo
