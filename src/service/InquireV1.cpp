// Declaration of the UDDI version 1 inquiry API: operations, their messages' types, as
// constant tables.
#include "service/InquireV1.h"

#include "service/TypeRegistry.h"

namespace norvo {

namespace {
// Unit name shared by the classes, arrays and interface below. It has no part in their XML
// namespace, because both the type entries and the interface entry pass kUddiNamespace explicitly.
constexpr std::string_view kUnit = "inquire_v1";

constexpr TPropInfo Text(std::string_view name) { return {.name = name, .type = &types::kString}; }

// The UDDI structures are only described, never instantiated: no call reaches them.
#define NORVO_UDDI_CLASS(Id, ...)                                                        \
  extern const TTypeInfo k_##Id##_Type;                                                  \
  constexpr TPropInfo k_##Id##_Members[] = {__VA_ARGS__};                                \
  constexpr TClassInfo k_##Id{.name = #Id, .unitName = kUnit, .parent = &kTRemotableClass, \
                              .properties = k_##Id##_Members, .typeInfo = &k_##Id##_Type}; \
  constexpr TTypeInfo k_##Id##_Type = ClassType(k_##Id);
// Stores the address of Element, so the element type must be declared before its array.
// NORVO_UDDI_KEYED_LIST therefore expands to structure, array, then list. The array's variable is
// k_ plus the name, without the _Type suffix that class type infos carry.
#define NORVO_UDDI_ARRAY(Id, Element) \
  constexpr TTypeInfo k_##Id = DynArrayType(#Id, kUnit, &Element);
// An information structure, its array and the list that carries the array.
#define NORVO_UDDI_KEYED_LIST(Info, Infos, List, ...)                                   \
  NORVO_UDDI_CLASS(Info, __VA_ARGS__)                                                   \
  NORVO_UDDI_ARRAY(Infos, k_##Info##_Type)                                              \
  NORVO_UDDI_CLASS(List, Text("generic"), Text("operator"), Text("truncated"),          \
                   {.name = #Infos, .type = &k_##Infos})

// Both are string arrays, yet each needs its own type info: the XML name is taken from the type
// info, so a shared one could appear under one name only.
NORVO_UDDI_ARRAY(keyValues, types::kString)
NORVO_UDDI_ARRAY(findQualifiers, types::kString)
NORVO_UDDI_KEYED_LIST(businessInfo, businessInfos, businessList,
                      Text("businessKey"), Text("name"), Text("description"))
NORVO_UDDI_KEYED_LIST(serviceInfo, serviceInfos, serviceList,
                      Text("serviceKey"), Text("businessKey"), Text("name"))
NORVO_UDDI_KEYED_LIST(tModelInfo, tModelInfos, tModelList, Text("tModelKey"), Text("name"))
NORVO_UDDI_KEYED_LIST(bindingTemplate, bindingTemplates, bindingDetail,
                      Text("bindingKey"), Text("serviceKey"), Text("description"),
                      Text("accessPoint"))
NORVO_UDDI_KEYED_LIST(businessEntity, businessEntities, businessDetail,
                      Text("businessKey"), Text("operator"), Text("authorizedName"),
                      Text("name"), Text("description"))
NORVO_UDDI_KEYED_LIST(businessEntityExt, businessEntityExts, businessDetailExt,
                      Text("businessKey"), Text("name"))
NORVO_UDDI_KEYED_LIST(businessService, businessServices, serviceDetail,
                      Text("serviceKey"), Text("businessKey"), Text("name"),
                      Text("description"))
NORVO_UDDI_KEYED_LIST(tModel, tModels, tModelDetail, Text("tModelKey"), Text("operator"),
                      Text("authorizedName"), Text("name"), Text("description"))
#undef NORVO_UDDI_KEYED_LIST
#undef NORVO_UDDI_ARRAY
#undef NORVO_UDDI_CLASS

// Every type under its own name in the UDDI namespace, in registration order.
constexpr TRemRegEntry Uddi(const TTypeInfo& type) {
  // The XML name is the type info's own name, which the macros made from the identifier. Renaming
  // an identifier above therefore changes the published name too.
  return {.type = &type, .uri = kUddiNamespace, .name = type.name};
}
// Only the array is passed without the _Type suffix, matching the variable names the declaring
// macros produce.
#define NORVO_UDDI_KEYED_ENTRIES(Info, Infos, List) \
  Uddi(k_##Info##_Type), Uddi(k_##Infos), Uddi(k_##List##_Type)
// Two plain arrays and eight groups of three make 26 entries. Declaring a type above does not
// register it; it has to be listed here as well.
constexpr TRemRegEntry kTypeEntries[] = {
    Uddi(k_keyValues),
    Uddi(k_findQualifiers),
    NORVO_UDDI_KEYED_ENTRIES(businessInfo, businessInfos, businessList),
    NORVO_UDDI_KEYED_ENTRIES(serviceInfo, serviceInfos, serviceList),
    NORVO_UDDI_KEYED_ENTRIES(tModelInfo, tModelInfos, tModelList),
    NORVO_UDDI_KEYED_ENTRIES(bindingTemplate, bindingTemplates, bindingDetail),
    NORVO_UDDI_KEYED_ENTRIES(businessEntity, businessEntities, businessDetail),
    NORVO_UDDI_KEYED_ENTRIES(businessEntityExt, businessEntityExts, businessDetailExt),
    NORVO_UDDI_KEYED_ENTRIES(businessService, businessServices, serviceDetail),
    NORVO_UDDI_KEYED_ENTRIES(tModel, tModels, tModelDetail),
};
#undef NORVO_UDDI_KEYED_ENTRIES

// Parameters of the operations.
constexpr TIntfParamEntry P(std::string_view name, const TTypeInfo& type) {
  // Keeps the address of the type, so the argument must be an object with static storage. Flags
  // stay pfNone, which makes IsOut() and IsByRef() false for the parameters built here.
  return {.name = name, .type = &type};
}
// References rather than copies, so that P() records the address of the original type info and not
// that of a duplicate.
constexpr const TTypeInfo& s = types::kString;
constexpr const TTypeInfo& i = types::kInteger;
constexpr const TTypeInfo& keys = k_keyValues;
constexpr const TTypeInfo& qualifiers = k_findQualifiers;

constexpr TIntfParamEntry kFindBinding[] = {P("generic", s), P("maxRows", i),
                                            P("serviceKey", s), P("findQualifiers", qualifiers),
                                            P("tModelBag", keys)};
// Parameters are kept in this sequence by the span in kMethods, and TInvContext::SetMethod makes
// argument slots in the same sequence: here maxRows is slot 1 and discoveryURLs slot 7.
constexpr TIntfParamEntry kFindBusiness[] = {
    P("generic", s),       P("maxRows", i),           P("findQualifiers", qualifiers),
    P("name", s),          P("identifierBag", keys),  P("categoryBag", keys),
    P("tModelBag", keys),  P("discoveryURLs", keys)};
constexpr TIntfParamEntry kFindService[] = {
    P("generic", s), P("maxRows", i),         P("businessKey", s),  P("findQualifiers", qualifiers),
    P("name", s),    P("categoryBag", keys),  P("tModelBag", keys)};
constexpr TIntfParamEntry kFindTModel[] = {
    P("generic", s), P("maxRows", i),            P("findQualifiers", qualifiers),
    P("name", s),    P("identifierBag", keys),   P("categoryBag", keys)};
// The key parameter has a singular name but is a string array, so one call can carry several keys.
// The same holds for the three tables that follow.
constexpr TIntfParamEntry kGetBindingDetail[] = {P("generic", s), P("bindingKey", keys)};
// Serves both get_businessDetail and get_businessDetailExt, which differ only in their result
// type.
constexpr TIntfParamEntry kGetBusinessDetail[] = {P("generic", s), P("businessKey", keys)};
constexpr TIntfParamEntry kGetServiceDetail[] = {P("generic", s), P("serviceKey", keys)};
constexpr TIntfParamEntry kGetTModelDetail[] = {P("generic", s), P("tModelKey", keys)};

// The second value is the zero-based position and must equal the row's index, so inserting a row
// means renumbering those after it. The invoker is left null because these operations are only
// described. Note that find_binding returns bindingDetail, whereas the other find operations
// return their own list types.
constexpr TIntfMethEntry kMethods[] = {
    {"find_binding", 0, kFindBinding, &k_bindingDetail_Type},
    {"find_business", 1, kFindBusiness, &k_businessList_Type},
    {"find_service", 2, kFindService, &k_serviceList_Type},
    {"find_tModel", 3, kFindTModel, &k_tModelList_Type},
    {"get_bindingDetail", 4, kGetBindingDetail, &k_bindingDetail_Type},
    {"get_businessDetail", 5, kGetBusinessDetail, &k_businessDetail_Type},
    {"get_businessDetailExt", 6, kGetBusinessDetail, &k_businessDetailExt_Type},
    {"get_serviceDetail", 7, kGetServiceDetail, &k_serviceDetail_Type},
    {"get_tModelDetail", 8, kGetTModelDetail, &k_tModelDetail_Type},
};

// The registry identifies an interface by the address of this object, so lookups must pass this
// very instance; a copy with the same name and GUID would not be found.
constexpr TIntfMetaData kInquireSoap{.name = "InquireSoap", .unitName = kUnit,
                                     .guid = "{5A8C2E61-0B7D-4F3A-9C1E-7D2B6A4F8E10}",
                                     .methods = kMethods};

// Registered with its own namespace and an empty default SOAPAction.
constexpr TIntfEntry kEntry = [] {
  TIntfEntry e = DefaultIntfEntry(kInquireSoap, kUddiNamespace);
  // An empty action is not the same as an absent one. With the value set, GetActionURIOfInfo
  // returns an empty string for find_business; left unset, it would build
  // "urn:uddi-org:api#find_business".
  e.soapAction = "";
  // Constant entries are stored as given, so the flags that the text-taking registrations would
  // add must be set here by hand.
  e.invokeOptions = ioHasNamespace | ioHasDefaultSOAPAction;
  return e;
}();
}  // namespace

const TIntfMetaData& InquireSoapMetaData() { return kInquireSoap; }

// Must run before EndStartUp(), or RegisterInterface throws. InvRegistry() creates the type
// registry on first use, so the built-in types precede these.
void RegisterInquireSoap() {
  InvRegistry().RegisterInterface(kEntry);
  RemTypeRegistry().RegisterTable(kTypeEntries);
}

}  // namespace norvo
