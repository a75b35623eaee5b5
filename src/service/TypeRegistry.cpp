// Registration and lookup rules of the type registry; first entry wins in both directions.
#include "service/TypeRegistry.h"

#include "platform/ProcessLifetime.h"
#include "service/BuiltInTypes.h"
#include "service/XmlNames.h"

namespace norvo {

TXmlTypeName DefaultXmlName(const TTypeInfo* type) {
  switch (type->kind) {
    case TTypeKind::tkClass:
    case TTypeKind::tkDynArray:
    case TTypeKind::tkEnumeration:
      return {"urn:" + type->unitName, type->name};
    default:
      return {"urn:", type->name};
  }
}

TRemotableTypeRegistry::TRemotableTypeRegistry() {
  entryTypes_.reserve(128);  // room for the built-in set and the service's own types
  RegisterBuiltInTypes(*this);
}

TRemotableTypeRegistry& RemTypeRegistry() {
  static ProcessLifetime<TRemotableTypeRegistry> registry;
  return *registry;
}

void TRemotableTypeRegistry::Register(const TTypeInfo* type, std::string_view uri,
                                      std::string_view name, std::string_view extName,
                                      bool isScalar, TObjMultiOptions multiRef) {
  std::lock_guard guard(lock_);
  // Same type under the same name, or the same type when no name is given: nothing to do.
  const std::string_view xmlName = name.empty() ? std::string_view(type->name) : name;
  for (std::size_t i = 0; i < entryTypes_.size(); ++i)
    if (entryTypes_[i] == type && (name.empty() || entries_[i].name == xmlName)) return;
  // Everything that may fail comes before the first change, so a failed allocation
  // leaves the registry as it was.
  std::string entryUri = uri.empty() ? DefaultXmlName(type).uri : std::string(uri);
  std::string entryName(xmlName), entryExtName(extName);
  if (entryTypes_.size() == entryTypes_.capacity()) entryTypes_.reserve(2 * entryTypes_.size() + 16);
  TRemRegEntry& entry = entries_.emplace_back();
  entry.type = type;
  entry.uri = std::move(entryUri);
  entry.name = std::move(entryName);
  entry.extName = std::move(entryExtName);
  entry.isScalar = isScalar;
  entry.multiRef = multiRef;
  entryTypes_.push_back(type);
}

void TRemotableTypeRegistry::RegisterXSClass(const TClassInfo& cls, std::string_view uri,
                                             std::string_view name, std::string_view extName,
                                             bool isScalar, TObjMultiOptions multiRef) {
  Register(cls.typeInfo, uri, name, extName, isScalar, multiRef);
}

void TRemotableTypeRegistry::RegisterXSInfo(const TTypeInfo* type, std::string_view uri,
                                            std::string_view name, std::string_view extName) {
  Register(type, uri, name, extName, false, TObjMultiOptions::ocDefault);
}

void TRemotableTypeRegistry::RegisterExternalPropName(const TTypeInfo* type,
                                                      const std::string& internal,
                                                      const std::string& external) {
  std::lock_guard guard(lock_);
  for (TRemRegEntry& e : entries_)
    if (e.type == type) {
      e.memberExtNames[internal] = external;
      return;
    }
}

const TRemRegEntry* TRemotableTypeRegistry::FindWriting(const TTypeInfo* type) const {
  for (std::size_t i = 0; i < entryTypes_.size(); ++i)
    if (entryTypes_[i] == type) return &entries_[i];
  if (type->kind == TTypeKind::tkClass) return nullptr;
  // A descriptor of the same kind and name stands for the same type.
  for (const TRemRegEntry& e : entries_)
    if (e.type->kind == type->kind && e.type->name == type->name) return &e;
  return nullptr;
}

bool TRemotableTypeRegistry::IsRegistered(const TTypeInfo* type) const {
  std::lock_guard guard(lock_);
  return FindWriting(type) != nullptr;
}

TXmlTypeName TRemotableTypeRegistry::TypeInfoToXSD(const TTypeInfo* type) {
  std::lock_guard guard(lock_);
  const TRemRegEntry* e = FindWriting(type);
  if (!e) {
    Register(type, "", "", "", false, TObjMultiOptions::ocDefault);
    e = &entries_.back();
  }
  if (type->kind == TTypeKind::tkClass && !e->extName.empty()) return {e->uri, e->extName};
  return {e->uri, e->name};
}

const TTypeInfo* TRemotableTypeRegistry::XSDToTypeInfo(const std::string& uri,
                                                       const std::string& name) const {
  std::lock_guard guard(lock_);
  for (const TRemRegEntry& e : entries_)
    if (e.uri == uri && e.name == name) return e.type;
  // Either Base64 name in the schema namespace finds the byte array.
  if (uri == kXsdNamespace && (name == "base64Binary" || name == "bin.base64")) {
    for (const char* alt : {"base64Binary", "bin.base64"})
      for (const TRemRegEntry& e : entries_)
        if (e.name == alt) return e.type;
  }
  return nullptr;
}

std::string TRemotableTypeRegistry::GetExternalPropName(const TTypeInfo* type,
                                                        const std::string& internal) const {
  std::lock_guard guard(lock_);
  for (const TRemRegEntry& e : entries_)
    if (e.type == type) {
      auto it = e.memberExtNames.find(internal);
      if (it != e.memberExtNames.end()) return it->second;
      break;
    }
  return internal;
}

}  // namespace norvo
