// Interface lookup by SOAPAction and by path, first match in registration order.
#include "soap/SoapBinding.h"

#include "platform/Text.h"

namespace norvo {

namespace {

// Chooses the registered interface and implementing class that serve a request. BindRequest
// decides between action and path, has BindByAction or BindByPath walk the entries, and then
// refuses a match without a class. Both sides of the action comparison are cut at "#", so text
// after it does not affect the match. A binding points into the list searched, which must outlive
// it.
std::string CutAtHash(std::string_view s) { return std::string(s.substr(0, s.find('#'))); }

}  // namespace

std::string NormalizeSoapAction(std::string_view action) {
  if (!action.empty() && action.front() == '"') action.remove_prefix(1);
  // Tested for empty again, because a lone quote is already gone.
  if (!action.empty() && action.back() == '"') action.remove_suffix(1);
  return CutAtHash(action);
}

std::string ActionBase(const TIntfEntry& intf) {
  return CutAtHash(intf.soapAction ? *intf.soapAction : intf.nameSpace);
}

TSoapBinding BindByAction(std::string_view action, const TIntfEntries& interfaces) {
  const std::string wanted = NormalizeSoapAction(action);
  for (const TIntfEntry& e : interfaces)
    if (ActionBase(e) == wanted) return {&e, e.implClass};
  throw ESOAPBindingError("No interface  registered for soap action '" + std::string(action) + "'");
}

TSoapBinding BindByPath(std::string_view path, const TIntfEntries& interfaces) {
  const std::size_t slash = path.rfind('/');
  // "/soap/IFiles" gives "IFiles"; a path ending in a slash gives an empty name.
  const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
  for (const TIntfEntry& e : interfaces)
    if (SameText(e.name, last)) return {&e, e.implClass};
  throw ESOAPBindingError("No interface  registered for URL '" + std::string(path) + "'");
}

TSoapBinding BindRequest(std::string_view action, std::string_view path,
                         const TIntfEntries& interfaces) {
  const bool byPath = action.empty() || action == "\"\"";
  const TSoapBinding b = byPath ? BindByPath(path, interfaces) : BindByAction(action, interfaces);
  // The first match is final: a later entry with the same action base or name is not tried when
  // this one has no class.
  if (!b.implClass) {
    const std::string intfName =
        b.intf->info ? std::string(b.intf->unitName) + "." + std::string(b.intf->name)
                     : std::string("(Unknown)");
    throw ESOAPBindingError("No invokable class registered that implements interface " + intfName +
                            " of (soap action/path) " + std::string(byPath ? path : action));
  }
  return b;
}

}  // namespace norvo
