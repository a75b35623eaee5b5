// TInvokableClassRegistry: invokable interfaces, their XML namespace and SOAPAction, and
// the classes that implement them, in registration order. Interface descriptions and the
// start-up entries are constant data; registering them copies a few views and pointers.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "service/Remotable.h"
#include "service/StableList.h"
#include "service/TypeInfo.h"
#include "service/Value.h"

namespace norvo {

// Parameter flags.
enum TParamFlag : unsigned { pfNone = 0, pfVar = 1, pfConst = 2, pfOut = 4, pfReference = 8 };

struct TIntfParamEntry {
  std::string_view name{};
  const TTypeInfo* type = nullptr;
  unsigned flags = pfNone;
  bool IsOut() const noexcept { return flags & pfOut; }
  bool IsByRef() const noexcept { return flags & (pfVar | pfOut); }
};

// Calls one operation on an implementation object with its argument slots.
using TMethodInvoker = TValue (*)(IInvokable& target, TValueList& args);

struct TIntfMethEntry {
  std::string_view name{};
  int pos = 0;  // zero-based place in declaration order
  std::span<const TIntfParamEntry> params{};
  const TTypeInfo* resultType = nullptr;  // nullptr: no result
  TMethodInvoker invoke = nullptr;        // null for interfaces that are only described
  // For an operation that takes a byte array as it is received: where the bytes of
  // parameter `param` go, given the arguments known so far (`known[i]` set when args[i]
  // holds its final value). Null, or a null result: into a spare file.
  std::shared_ptr<TReceivedBytes> (*receiveBytes)(std::size_t param, const TValueList& args,
                                                  const std::vector<bool>& known) = nullptr;
};

// An interface's type description: its operations in declaration order.
struct TIntfMetaData {
  std::string_view name{};
  std::string_view unitName{};
  std::string_view guid{};
  std::span<const TIntfMethEntry> methods{};
};

enum TIntfInvokeOption : unsigned {
  ioDefault = 0, ioDocument = 1, ioLiteral = 2, ioHasDefaultSOAPAction = 4,
  ioHasReturnParamNames = 8, ioHasNamespace = 16
};

using TInvokableFactory = std::shared_ptr<TInvokableClass> (*)();

struct TInvokableClassEntry {
  std::string_view className{};
  std::span<const std::string_view> interfaces{};  // GUIDs the class implements
  TInvokableFactory construct = nullptr;
  TInvokableFactory factory = nullptr;  // optional
};

// An external parameter name: operation, parameter, XML name.
struct TParamExternalName {
  std::string_view method{};
  std::string_view param{};
  std::string_view external{};
};

struct TIntfEntry {
  std::string_view name{};
  std::string_view unitName{};
  std::string_view guid{};
  const TIntfMetaData* info = nullptr;
  const TInvokableClassEntry* implClass = nullptr;
  std::string_view nameSpace{};
  std::string_view extName{};
  std::string_view wsdlEncoding{};
  std::string_view documentation{};
  std::optional<std::string_view> soapAction{};  // registered default SOAPAction, even an empty one
  unsigned invokeOptions = ioDefault;
  std::span<const TExternalName> methodExtNames{};  // internal -> external
  std::span<const TParamExternalName> paramExtNames{};
  std::span<const TExternalName> returnParamNames{};

  // The external name, or the name when none is registered.
  std::string_view ExternalName() const noexcept { return extName.empty() ? name : extName; }
};

// The interface entries in registration order; entries never move.
using TIntfEntries = StableList<TIntfEntry, 4>;
using TInvokableClassEntries = StableList<TInvokableClassEntry, 4>;

// The entry that registering an interface with the default (empty) texts makes, as
// constant data: namespace "urn:" + unit + "-" + name, given here already joined.
constexpr TIntfEntry DefaultIntfEntry(const TIntfMetaData& info, std::string_view nameSpace) {
  return {.name = info.name, .unitName = info.unitName, .guid = info.guid, .info = &info,
          .nameSpace = nameSpace};
}

class TInvokableClassRegistry {
public:
  // Start-up registration of a constant entry (the implementing class is linked here). The
  // entry's texts must live as long as the registry.
  void RegisterInterface(const TIntfEntry& entry);
  // Registrations: empty texts ask for the defaults.
  void RegisterInterface(const TIntfMetaData& info, std::string_view nameSpace = "",
                         std::string_view wsdlEncoding = "", std::string_view doc = "",
                         std::string_view extName = "");
  void RegisterDefaultSOAPAction(const TIntfMetaData& info, std::string_view action);
  void RegisterInvokeOptions(const TIntfMetaData& info, unsigned options);
  // The class's interface list must live as long as the registry.
  void RegisterInvokableClass(const TInvokableClassEntry& cls);

  // Every interface entry in registration order (read-only after start-up).
  const TIntfEntries& Interfaces() const noexcept { return interfaces_; }
  const TInvokableClassEntries& Classes() const noexcept { return classes_; }

  const TIntfEntry* FindInterface(const TIntfMetaData& info) const;
  std::string GetNamespace(const TIntfMetaData& info) const;
  // The SOAPAction of an operation, given its external name.
  std::string GetActionURIOfInfo(const TIntfMetaData& info, std::string_view methExtName) const;
  std::string GetMethExternalName(const TIntfMetaData& info, std::string_view internal) const;
  std::string GetMethInternalName(const TIntfMetaData& info, std::string_view external) const;
  std::string GetParamExternalName(const TIntfMetaData& info, std::string_view method,
                                   std::string_view param) const;

  // Ends start-up: the registry is read-only from now on, and a registration throws
  // std::logic_error, so that no request can leave a trace in it for the next.
  void EndStartUp() noexcept;

  // A new implementation object for a call: the factory if one is registered, else the
  // class's constructor.
  static std::shared_ptr<TInvokableClass> CreateInstance(const TInvokableClassEntry& cls);

private:
  TIntfEntry* Find(const TIntfMetaData& info);
  const TIntfEntry* Find(const TIntfMetaData& info) const;
  std::string_view Keep(std::string_view text);
  void ExpectStartUp() const;

  mutable std::recursive_mutex lock_;
  bool startUpEnded_ = false;
  TIntfEntries interfaces_;
  TInvokableClassEntries classes_;
  StableList<std::string, 0> texts_;  // texts made by registrations while the program runs
};

// The process's interface registry. Its first use also creates the type registry, so the
// built-in scalar entries always come first.
TInvokableClassRegistry& InvRegistry();

}  // namespace norvo
