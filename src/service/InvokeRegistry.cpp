// Registration and lookup rules of the interface registry.
#include "service/InvokeRegistry.h"

#include <stdexcept>

#include "platform/ProcessLifetime.h"
#include "service/TypeRegistry.h"

namespace norvo {

// The type registry is touched before the static below is constructed, which fixes the creation
// order.
TInvokableClassRegistry& InvRegistry() {
  RemTypeRegistry();
  static ProcessLifetime<TInvokableClassRegistry> registry;
  return *registry;
}

// Matches by address, not by name or GUID, and takes no lock itself: callers hold lock_.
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

// The pointer stays valid after the lock is released because entries never move.
const TIntfEntry* TInvokableClassRegistry::FindInterface(const TIntfMetaData& info) const {
  std::lock_guard guard(lock_);
  return Find(info);
}

void TInvokableClassRegistry::EndStartUp() noexcept {
  std::lock_guard guard(lock_);
  startUpEnded_ = true;
}

void TInvokableClassRegistry::ExpectStartUp() const {
  if (startUpEnded_) throw std::logic_error("The interface registry is read-only after start-up");
}

// Copies the text into the registry and returns a view of the copy, so callers may pass
// temporaries. This relies on StableList not moving its strings; a moved short string would leave
// the view dangling.
std::string_view TInvokableClassRegistry::Keep(std::string_view text) {
  return texts_.push_back(std::string(text));
}

void TInvokableClassRegistry::RegisterInterface(const TIntfEntry& constant) {
  std::lock_guard guard(lock_);
  ExpectStartUp();
  // The first registration wins; a repeat is ignored without an error, even if its texts differ.
  if (Find(*constant.info)) return;
  TIntfEntry& entry = interfaces_.push_back(constant);
  // Whichever of interface and class comes first, they end up linked.
  entry.implClass = nullptr;
  // Handles a class registered before its interface. The first class in registration order that
  // lists the GUID is taken; RegisterInvokableClass covers the opposite order.
  for (const TInvokableClassEntry& cls : classes_)
    for (std::string_view guid : cls.interfaces)
      if (guid == entry.guid) {
        entry.implClass = &cls;
        return;
      }
}

void TInvokableClassRegistry::RegisterInterface(const TIntfMetaData& info,
                                                std::string_view nameSpace,
                                                std::string_view wsdlEncoding,
                                                std::string_view doc,
                                                std::string_view extName) {
  std::lock_guard guard(lock_);
  ExpectStartUp();
  // Checked before any Keep() call, so a duplicate registration leaves no unused texts behind.
  if (Find(info)) return;
  TIntfEntry entry = DefaultIntfEntry(info, "");
  if (nameSpace.empty()) {
    // Unit "inquire_v1" and name "InquireSoap" would give "urn:inquire_v1-InquireSoap".
    // ioHasNamespace is not set in this branch, so the flag tells a given namespace from a derived
    // one.
    entry.nameSpace =
        Keep("urn:" + std::string(info.unitName) + "-" + std::string(info.name));
  } else {
    entry.nameSpace = Keep(nameSpace);
    entry.invokeOptions |= ioHasNamespace;
  }
  entry.wsdlEncoding = Keep(wsdlEncoding);
  entry.documentation = Keep(doc);
  entry.extName = Keep(extName);
  // Locks lock_ a second time on the same thread, which is why the mutex is recursive.
  RegisterInterface(entry);
}

void TInvokableClassRegistry::RegisterDefaultSOAPAction(const TIntfMetaData& info,
                                                        std::string_view action) {
  std::lock_guard guard(lock_);
  ExpectStartUp();
  // An interface that is not registered yet is skipped silently, so register the interface first.
  // A later action replaces an earlier one.
  if (TIntfEntry* e = Find(info)) {
    e->soapAction = Keep(action);
    e->invokeOptions |= ioHasDefaultSOAPAction;
  }
}

void TInvokableClassRegistry::RegisterInvokeOptions(const TIntfMetaData& info, unsigned options) {
  std::lock_guard guard(lock_);
  ExpectStartUp();
  // Options are only added; this call cannot clear a bit set earlier.
  if (TIntfEntry* e = Find(info)) e->invokeOptions |= options;
}

void TInvokableClassRegistry::RegisterInvokableClass(const TInvokableClassEntry& cls) {
  std::lock_guard guard(lock_);
  ExpectStartUp();
  // Links must point at the stored copy, since the caller's entry may not outlive this call.
  const TInvokableClassEntry& added = classes_.push_back(cls);
  for (std::string_view guid : added.interfaces)
    for (TIntfEntry& e : interfaces_)
      if (e.guid == guid && !e.implClass) e.implClass = &added;
}

std::string TInvokableClassRegistry::GetNamespace(const TIntfMetaData& info) const {
  std::lock_guard guard(lock_);
  const TIntfEntry* e = Find(info);
  return e ? std::string(e->nameSpace) : std::string();
}

// A registered action takes precedence, even an empty one; otherwise the result is namespace, "#"
// and operation name. An unknown interface gives an empty string.
std::string TInvokableClassRegistry::GetActionURIOfInfo(const TIntfMetaData& info,
                                                        std::string_view methExtName) const {
  std::lock_guard guard(lock_);
  const TIntfEntry* e = Find(info);
  if (!e) return std::string();
  if (e->soapAction) {
    std::string action(*e->soapAction);
    constexpr std::string_view kPlaceholder = "%operationName%";
    size_t at = action.find(kPlaceholder);
    // Only the first placeholder is replaced: "urn:a/%operationName%" with operation Add becomes
    // "urn:a/Add". An action without a placeholder is shared by all operations of the interface.
    if (at != std::string::npos) action.replace(at, kPlaceholder.size(), methExtName);
    return action;
  }
  std::string action;
  action.reserve(e->nameSpace.size() + 1 + methExtName.size());
  action.append(e->nameSpace).append("#").append(methExtName);
  return action;
}

// Falls back to the name passed in, both for an unmapped operation and for an unknown interface,
// so callers cannot tell these cases apart.
std::string TInvokableClassRegistry::GetMethExternalName(const TIntfMetaData& info,
                                                         std::string_view internal) const {
  std::lock_guard guard(lock_);
  if (const TIntfEntry* e = Find(info))
    for (const TExternalName& m : e->methodExtNames)
      if (m.internal == internal) return std::string(m.external);
  return std::string(internal);
}

// Reverse of GetMethExternalName over the same table; if two operations share an external name,
// the earlier row wins.
std::string TInvokableClassRegistry::GetMethInternalName(const TIntfMetaData& info,
                                                         std::string_view external) const {
  std::lock_guard guard(lock_);
  if (const TIntfEntry* e = Find(info))
    for (const TExternalName& m : e->methodExtNames)
      if (m.external == external) return std::string(m.internal);
  return std::string(external);
}

std::string TInvokableClassRegistry::GetParamExternalName(const TIntfMetaData& info,
                                                          std::string_view method,
                                                          std::string_view param) const {
  std::lock_guard guard(lock_);
  if (const TIntfEntry* e = Find(info))
    for (const TParamExternalName& m : e->paramExtNames)
      if (m.method == method && m.param == param) return std::string(m.external);
  return std::string(param);
}

std::shared_ptr<TInvokableClass> TInvokableClassRegistry::CreateInstance(
    const TInvokableClassEntry& cls) {
  // The result is null when the class has neither function, so callers need to check it.
  if (cls.factory) return cls.factory();
  return cls.construct ? cls.construct() : nullptr;
}

}  // namespace norvo
