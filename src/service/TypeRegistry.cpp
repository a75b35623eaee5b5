// Registration and lookup rules of the type registry; first entry wins in both directions.
#include "service/TypeRegistry.h"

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

TRemotableTypeRegistry::TRemotableTypeRegistry() { RegisterBuiltInTypes(*this); }

TRemotableTypeRegistry& RemTypeRegistry() {
  static TRemotableTypeRegistry registry;
  return registry;
}

void TRemotableTypeRegistry::Register(const TTypeInfo* type, const std::string& uri,
                                      const std::string& name, const std::string& extName,
                                      bool isScalar, TObjMultiOptions multiRef) {
  std::lock_guard guard(lock_);
  TXmlTypeName def = DefaultXmlName(type);
  std::string xmlName = name.empty() ? def.name : name;
  // Same type under the same name, or the same type when no name is given: nothing to do.
  for (const TRemRegEntry& e : entries_)
    if (e.type == type && (name.empty() || e.name == xmlName)) return;
  TRemRegEntry entry;
  entry.type = type;
  entry.uri = uri.empty() ? def.uri : uri;
  entry.name = xmlName;
  entry.extName = extName;
  entry.isScalar = isScalar;
  entry.multiRef = multiRef;
  entries_.push_back(std::move(entry));
}

void TRemotableTypeRegistry::RegisterXSClass(const TClassInfo& cls, const std::string& uri,
                                             const std::string& name,
                                             const std::string& extName, bool isScalar,
                                             TObjMultiOptions multiRef) {
  Register(cls.typeInfo, uri, name, extName, isScalar, multiRef);
}

void TRemotableTypeRegistry::RegisterXSInfo(const TTypeInfo* type, const std::string& uri,
                                            const std::string& name,
                                            const std::string& extName) {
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
  for (const TRemRegEntry& e : entries_)
    if (e.type == type) return &e;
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
