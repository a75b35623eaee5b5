// Registration and lookup rules of the interface registry.
#include "service/InvokeRegistry.h"

#include <algorithm>

#include "platform/ProcessLifetime.h"
#include "service/TypeRegistry.h"

namespace norvo {

TInvokableClassRegistry& InvRegistry() {
  RemTypeRegistry();
  static ProcessLifetime<TInvokableClassRegistry> registry;
  return *registry;
}

TIntfEntry* TInvokableClassRegistry::Find(const TIntfMetaData& info) {
  for (TIntfEntry& e : interfaces_)
    if (e.info == &info) return &e;
  return nullptr;
}

const TIntfEntry* TInvokableClassRegistry::Find(const TIntfMetaData& info) const {
  for (const TIntfEntry& e : interfaces_)
    if (e.info == &info) return &e;
  return nullptr;
}

const TIntfEntry* TInvokableClassRegistry::FindInterface(const TIntfMetaData& info) const {
  std::lock_guard guard(lock_);
  return Find(info);
}

void TInvokableClassRegistry::RegisterInterface(const TIntfMetaData& info,
                                                const std::string& nameSpace,
                                                const std::string& wsdlEncoding,
                                                const std::string& doc,
                                                const std::string& extName) {
  std::lock_guard guard(lock_);
  if (Find(info)) return;
  TIntfEntry entry;
  entry.name = info.name;
  entry.unitName = info.unitName;
  entry.guid = info.guid;
  entry.info = &info;
  if (nameSpace.empty()) {
    entry.nameSpace = "urn:" + info.unitName + "-" + info.name;
  } else {
    entry.nameSpace = nameSpace;
    entry.invokeOptions |= ioHasNamespace;
  }
  entry.wsdlEncoding = wsdlEncoding;
  entry.documentation = doc;
  entry.extName = extName;
  // Whichever of interface and class comes first, they end up linked.
  for (const TInvokableClassEntry& cls : classes_)
    if (std::find(cls.interfaces.begin(), cls.interfaces.end(), info.guid) !=
        cls.interfaces.end()) {
      entry.implClass = &cls;
      break;
    }
  interfaces_.push_back(std::move(entry));
}

void TInvokableClassRegistry::RegisterDefaultSOAPAction(const TIntfMetaData& info,
                                                        const std::string& action) {
  std::lock_guard guard(lock_);
  if (TIntfEntry* e = Find(info)) {
    e->soapAction = action;
    e->invokeOptions |= ioHasDefaultSOAPAction;
  }
}

void TInvokableClassRegistry::RegisterInvokeOptions(const TIntfMetaData& info, unsigned options) {
  std::lock_guard guard(lock_);
  if (TIntfEntry* e = Find(info)) e->invokeOptions |= options;
}

void TInvokableClassRegistry::RegisterInvokableClass(TInvokableClassEntry cls) {
  std::lock_guard guard(lock_);
  const TInvokableClassEntry& added = classes_.emplace_back(std::move(cls));
  for (const std::string& guid : added.interfaces)
    for (TIntfEntry& e : interfaces_)
      if (e.guid == guid && !e.implClass) e.implClass = &added;
}

std::string TInvokableClassRegistry::GetNamespace(const TIntfMetaData& info) const {
  std::lock_guard guard(lock_);
  const TIntfEntry* e = Find(info);
  return e ? e->nameSpace : std::string();
}

std::string TInvokableClassRegistry::GetActionURIOfInfo(const TIntfMetaData& info,
                                                        const std::string& methExtName) const {
  std::lock_guard guard(lock_);
  const TIntfEntry* e = Find(info);
  if (!e) return std::string();
  if (e->soapAction) {
    std::string action = *e->soapAction;
    static const std::string kPlaceholder = "%operationName%";
    size_t at = action.find(kPlaceholder);
    if (at != std::string::npos) action.replace(at, kPlaceholder.size(), methExtName);
    return action;
  }
  return e->nameSpace + "#" + methExtName;
}

std::string TInvokableClassRegistry::GetMethExternalName(const TIntfMetaData& info,
                                                         const std::string& internal) const {
  std::lock_guard guard(lock_);
  const TIntfEntry* e = Find(info);
  if (e) {
    auto it = e->methodExtNames.find(internal);
    if (it != e->methodExtNames.end()) return it->second;
  }
  return internal;
}

std::string TInvokableClassRegistry::GetMethInternalName(const TIntfMetaData& info,
                                                         const std::string& external) const {
  std::lock_guard guard(lock_);
  const TIntfEntry* e = Find(info);
  if (e)
    for (const auto& [internal, ext] : e->methodExtNames)
      if (ext == external) return internal;
  return external;
}

std::string TInvokableClassRegistry::GetParamExternalName(const TIntfMetaData& info,
                                                          const std::string& method,
                                                          const std::string& param) const {
  std::lock_guard guard(lock_);
  const TIntfEntry* e = Find(info);
  if (e) {
    auto it = e->paramExtNames.find(method + "." + param);
    if (it != e->paramExtNames.end()) return it->second;
  }
  return param;
}

std::shared_ptr<TInvokableClass> TInvokableClassRegistry::CreateInstance(
    const TInvokableClassEntry& cls) {
  if (cls.factory) return cls.factory();
  return cls.construct ? cls.construct() : nullptr;
}

}  // namespace norvo
