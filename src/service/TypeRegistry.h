// TRemotableTypeRegistry: native types and their XML namespace and name, in registration
// order. The single source of the XML type names the service reads and writes.
#pragma once

#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "service/TypeInfo.h"

namespace norvo {

enum class TObjMultiOptions { ocDefault, ocMultiRef, ocNoMultiRef };

struct TRemRegEntry {
  const TTypeInfo* type = nullptr;
  std::string uri;
  std::string name;
  std::string extName;
  bool isScalar = false;
  TObjMultiOptions multiRef = TObjMultiOptions::ocDefault;
  unsigned serializationOptions = 0;
  std::map<std::string, std::string> memberExtNames;  // internal member name -> XML name
};

struct TXmlTypeName {
  std::string uri;
  std::string name;
};

class TRemotableTypeRegistry {
public:
  // Registrations: empty texts ask for the default names.
  void RegisterXSClass(const TClassInfo& cls, std::string_view uri = "",
                       std::string_view name = "", std::string_view extName = "",
                       bool isScalar = false,
                       TObjMultiOptions multiRef = TObjMultiOptions::ocDefault);
  void RegisterXSInfo(const TTypeInfo* type, std::string_view uri = "",
                      std::string_view name = "", std::string_view extName = "");
  void RegisterExternalPropName(const TTypeInfo* type, const std::string& internal,
                                const std::string& external);

  // Writing: the XML name of a native type. An unknown type is registered on the spot
  // with its default names.
  TXmlTypeName TypeInfoToXSD(const TTypeInfo* type);
  // Whether a type has an entry, without registering it.
  bool IsRegistered(const TTypeInfo* type) const;
  // Reading: the native type for an XML name, or nullptr.
  const TTypeInfo* XSDToTypeInfo(const std::string& uri, const std::string& name) const;
  // The XML name of a class member.
  std::string GetExternalPropName(const TTypeInfo* type, const std::string& internal) const;

  // Every entry in registration order (read-only after start-up).
  const std::deque<TRemRegEntry>& Entries() const noexcept { return entries_; }

  TRemotableTypeRegistry();

private:
  void Register(const TTypeInfo* type, std::string_view uri, std::string_view name,
                std::string_view extName, bool isScalar, TObjMultiOptions multiRef);
  const TRemRegEntry* FindWriting(const TTypeInfo* type) const;

  mutable std::recursive_mutex lock_;
  std::deque<TRemRegEntry> entries_;
  // The entries' types again, side by side: registration looks for an earlier entry of
  // the same type, and a scan of plain pointers keeps that cheap at every start-up.
  std::vector<const TTypeInfo*> entryTypes_;
};

// The process's type registry; the built-in scalar set is in it from the first use.
TRemotableTypeRegistry& RemTypeRegistry();

// Default XML names of a type: "urn:" + unit for classes and arrays, "urn:" for the rest.
TXmlTypeName DefaultXmlName(const TTypeInfo* type);

}  // namespace norvo
