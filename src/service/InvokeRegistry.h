// TInvokableClassRegistry: invokable interfaces, their XML namespace and SOAPAction, and
// the classes that implement them, in registration order.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "service/Remotable.h"
#include "service/TypeInfo.h"
#include "service/Value.h"

namespace norvo {

// Parameter flags.
enum TParamFlag : unsigned { pfNone = 0, pfVar = 1, pfConst = 2, pfOut = 4, pfReference = 8 };

struct TIntfParamEntry {
  std::string name;
  const TTypeInfo* type = nullptr;
  unsigned flags = pfNone;
  bool IsOut() const noexcept { return flags & pfOut; }
  bool IsByRef() const noexcept { return flags & (pfVar | pfOut); }
};

// Calls one operation on an implementation object with its argument slots.
using TMethodInvoker = std::function<TValue(IInvokable& target, TValueList& args)>;

struct TIntfMethEntry {
  std::string name;
  int pos = 0;  // zero-based place in declaration order
  std::vector<TIntfParamEntry> params;
  const TTypeInfo* resultType = nullptr;  // nullptr: no result
  TMethodInvoker invoke;
  // For an operation that takes a byte array as it is received: where the bytes of
  // parameter `param` go, given the arguments known so far (`known[i]` set when args[i]
  // holds its final value). nullptr: into a spare file.
  std::function<std::shared_ptr<TReceivedBytes>(std::size_t param, const TValueList& args,
                                                const std::vector<bool>& known)>
      receiveBytes{};
};

// An interface's type description: its operations in declaration order.
struct TIntfMetaData {
  std::string name;
  std::string unitName;
  std::string guid;
  std::vector<TIntfMethEntry> methods;
};

enum TIntfInvokeOption : unsigned {
  ioDefault = 0, ioDocument = 1, ioLiteral = 2, ioHasDefaultSOAPAction = 4,
  ioHasReturnParamNames = 8, ioHasNamespace = 16
};

struct TInvokableClassEntry {
  std::string className;
  std::vector<std::string> interfaces;  // GUIDs the class implements
  std::function<std::shared_ptr<TInvokableClass>()> construct;
  std::function<std::shared_ptr<TInvokableClass>()> factory;  // optional
};

struct TIntfEntry {
  std::string name;
  std::string unitName;
  std::string guid;
  const TIntfMetaData* info = nullptr;
  const TInvokableClassEntry* implClass = nullptr;
  std::string nameSpace;
  std::string extName;
  std::string wsdlEncoding;
  std::string documentation;
  std::optional<std::string> soapAction;  // registered default SOAPAction, even an empty one
  unsigned invokeOptions = ioDefault;
  std::map<std::string, std::string> methodExtNames;  // internal -> external
  std::map<std::string, std::string> paramExtNames;   // "method.param" -> external
  std::map<std::string, std::string> returnParamNames;

  // The external name, or the name when none is registered.
  const std::string& ExternalName() const noexcept { return extName.empty() ? name : extName; }
};

class TInvokableClassRegistry {
public:
  // Registrations: empty texts ask for the defaults.
  void RegisterInterface(const TIntfMetaData& info, const std::string& nameSpace = "",
                         const std::string& wsdlEncoding = "", const std::string& doc = "",
                         const std::string& extName = "");
  void RegisterDefaultSOAPAction(const TIntfMetaData& info, const std::string& action);
  void RegisterInvokeOptions(const TIntfMetaData& info, unsigned options);
  void RegisterInvokableClass(TInvokableClassEntry cls);

  // Every interface entry in registration order (read-only after start-up).
  const std::deque<TIntfEntry>& Interfaces() const noexcept { return interfaces_; }
  const std::deque<TInvokableClassEntry>& Classes() const noexcept { return classes_; }

  const TIntfEntry* FindInterface(const TIntfMetaData& info) const;
  std::string GetNamespace(const TIntfMetaData& info) const;
  // The SOAPAction of an operation, given its external name.
  std::string GetActionURIOfInfo(const TIntfMetaData& info, const std::string& methExtName) const;
  std::string GetMethExternalName(const TIntfMetaData& info, const std::string& internal) const;
  std::string GetMethInternalName(const TIntfMetaData& info, const std::string& external) const;
  std::string GetParamExternalName(const TIntfMetaData& info, const std::string& method,
                                   const std::string& param) const;

  // A new implementation object for a call: the factory if one is registered, else the
  // class's constructor.
  static std::shared_ptr<TInvokableClass> CreateInstance(const TInvokableClassEntry& cls);

private:
  TIntfEntry* Find(const TIntfMetaData& info);
  const TIntfEntry* Find(const TIntfMetaData& info) const;

  mutable std::recursive_mutex lock_;
  std::deque<TIntfEntry> interfaces_;
  std::deque<TInvokableClassEntry> classes_;
};

// The process's interface registry. Its first use also creates the type registry, so the
// built-in scalar entries always come first.
TInvokableClassRegistry& InvRegistry();

}  // namespace norvo
