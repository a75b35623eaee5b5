// Binding a posted request to a registered interface and its implementing class, by its
// SOAPAction value or, when that is empty, by the last segment of its path.
#pragma once

#include <string>
#include <string_view>

#include "platform/Exception.h"
#include "service/InvokeRegistry.h"

namespace norvo {

// A request that no interface with an implementing class takes.
NORVO_DECLARE_EXCEPTION(ESOAPBindingError, Exception);

// Plain XML bodies (btSoap) or multipart/related messages (btMime).
enum class TWebServiceBindingType { btUnknown, btSoap, btHttp, btMime, btDIME };

struct TSoapBinding {
  const TIntfEntry* intf = nullptr;
  const TInvokableClassEntry* implClass = nullptr;
};

// The value compared with the action bases: one leading and then one trailing double
// quote removed, then everything from the first "#" on.
std::string NormalizeSoapAction(std::string_view action);

// The registered default SOAPAction if there is one (even empty), else the namespace;
// cut before its first "#".
std::string ActionBase(const TIntfEntry& intf);

// The first interface, in registration order, whose action base equals the normalised
// action exactly. "No interface  registered for soap action '%s'" when none does.
TSoapBinding BindByAction(std::string_view action,
                          const TIntfEntries& interfaces = InvRegistry().Interfaces());

// The first interface whose name equals the path's last segment, ignoring letter case.
// "No interface  registered for URL '%s'" when none does.
TSoapBinding BindByPath(std::string_view path,
                        const TIntfEntries& interfaces = InvRegistry().Interfaces());

// By path when the action is empty or exactly `""`, else by action; never both. A match
// without an implementing class fails with "No invokable class registered that implements
// interface %s of (soap action/path) %s".
TSoapBinding BindRequest(std::string_view action, std::string_view path,
                         const TIntfEntries& interfaces = InvRegistry().Interfaces());

}  // namespace norvo
