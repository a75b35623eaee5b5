// Declaration of the UDDI version 1 inquiry API: operations, their messages' types.
#include "service/InquireV1.h"

#include <deque>
#include <initializer_list>

#include "platform/ProcessLifetime.h"
#include "service/TypeRegistry.h"

namespace norvo {

namespace {
constexpr const char kUnit[] = "inquire_v1";

struct Member {
  const char* name;
  const TTypeInfo* type;
};

// The UDDI structures are only described, never instantiated: no call reaches them.
const TTypeInfo* DeclareClass(const char* name, std::initializer_list<Member> members) {
  static ProcessLifetime<std::deque<TClassInfo>> classes;
  TClassInfo& c = classes->emplace_back();
  c.name = name;
  c.unitName = kUnit;
  c.parent = &TRemotable::StaticClassInfo();
  c.properties.reserve(members.size());
  for (const Member& m : members) c.properties.push_back({m.name, m.type, true, {}, {}});
  c.typeInfo = MakeClassType(&c);
  return c.typeInfo;
}

const TTypeInfo* ArrayOf(const char* name, const TTypeInfo* element) {
  return MakeDynArrayType(name, kUnit, element);
}

struct UddiTypes {
  const TTypeInfo* keys;
  const TTypeInfo* findQualifiers;
  const TTypeInfo* businessList;
  const TTypeInfo* serviceList;
  const TTypeInfo* tModelList;
  const TTypeInfo* bindingDetail;
  const TTypeInfo* businessDetail;
  const TTypeInfo* businessDetailExt;
  const TTypeInfo* serviceDetail;
  const TTypeInfo* tModelDetail;
  std::vector<const TTypeInfo*> all;  // registration order
};

const UddiTypes& Types() {
  static const ProcessLifetime<UddiTypes> t([] {
    UddiTypes u;
    const TTypeInfo* s = types::String();
    u.keys = ArrayOf("keyValues", s);
    u.findQualifiers = ArrayOf("findQualifiers", s);
    auto keyedList = [&](const char* info, std::initializer_list<Member> infoMembers,
                         const char* infos, const char* list) {
      const TTypeInfo* i = DeclareClass(info, infoMembers);
      const TTypeInfo* a = ArrayOf(infos, i);
      const TTypeInfo* l = DeclareClass(
          list, {{"generic", s}, {"operator", s}, {"truncated", s}, {infos, a}});
      u.all.insert(u.all.end(), {i, a, l});
      return l;
    };
    u.businessList = keyedList("businessInfo", {{"businessKey", s}, {"name", s}, {"description", s}},
                               "businessInfos", "businessList");
    u.serviceList = keyedList("serviceInfo", {{"serviceKey", s}, {"businessKey", s}, {"name", s}},
                              "serviceInfos", "serviceList");
    u.tModelList = keyedList("tModelInfo", {{"tModelKey", s}, {"name", s}}, "tModelInfos",
                             "tModelList");
    u.bindingDetail = keyedList(
        "bindingTemplate",
        {{"bindingKey", s}, {"serviceKey", s}, {"description", s}, {"accessPoint", s}},
        "bindingTemplates", "bindingDetail");
    u.businessDetail = keyedList(
        "businessEntity",
        {{"businessKey", s}, {"operator", s}, {"authorizedName", s}, {"name", s}, {"description", s}},
        "businessEntities", "businessDetail");
    u.businessDetailExt = keyedList("businessEntityExt", {{"businessKey", s}, {"name", s}},
                                    "businessEntityExts", "businessDetailExt");
    u.serviceDetail = keyedList(
        "businessService", {{"serviceKey", s}, {"businessKey", s}, {"name", s}, {"description", s}},
        "businessServices", "serviceDetail");
    u.tModelDetail = keyedList(
        "tModel", {{"tModelKey", s}, {"operator", s}, {"authorizedName", s}, {"name", s}, {"description", s}},
        "tModels", "tModelDetail");
    u.all.insert(u.all.begin(), {u.keys, u.findQualifiers});
    return u;
  }());
  return *t;
}
}  // namespace

const TIntfMetaData& InquireSoapMetaData() {
  static const ProcessLifetime<TIntfMetaData> info([] {
    const UddiTypes& u = Types();
    const TTypeInfo* s = types::String();
    const TTypeInfo* i = types::Integer();
    TIntfMetaData m;
    m.name = "InquireSoap";
    m.unitName = kUnit;
    m.guid = "{5A8C2E61-0B7D-4F3A-9C1E-7D2B6A4F8E10}";
    m.methods.reserve(9);
    auto op = [&](const char* name, std::vector<TIntfParamEntry> params, const TTypeInfo* result) {
      m.methods.push_back({name, static_cast<int>(m.methods.size()), std::move(params), result, {}});
    };
    op("find_binding", {{"generic", s}, {"maxRows", i}, {"serviceKey", s}, {"findQualifiers", u.findQualifiers}, {"tModelBag", u.keys}}, u.bindingDetail);
    op("find_business", {{"generic", s}, {"maxRows", i}, {"findQualifiers", u.findQualifiers}, {"name", s}, {"identifierBag", u.keys}, {"categoryBag", u.keys}, {"tModelBag", u.keys}, {"discoveryURLs", u.keys}}, u.businessList);
    op("find_service", {{"generic", s}, {"maxRows", i}, {"businessKey", s}, {"findQualifiers", u.findQualifiers}, {"name", s}, {"categoryBag", u.keys}, {"tModelBag", u.keys}}, u.serviceList);
    op("find_tModel", {{"generic", s}, {"maxRows", i}, {"findQualifiers", u.findQualifiers}, {"name", s}, {"identifierBag", u.keys}, {"categoryBag", u.keys}}, u.tModelList);
    op("get_bindingDetail", {{"generic", s}, {"bindingKey", u.keys}}, u.bindingDetail);
    op("get_businessDetail", {{"generic", s}, {"businessKey", u.keys}}, u.businessDetail);
    op("get_businessDetailExt", {{"generic", s}, {"businessKey", u.keys}}, u.businessDetailExt);
    op("get_serviceDetail", {{"generic", s}, {"serviceKey", u.keys}}, u.serviceDetail);
    op("get_tModelDetail", {{"generic", s}, {"tModelKey", u.keys}}, u.tModelDetail);
    return m;
  }());
  return *info;
}

void RegisterInquireSoap() {
  const TIntfMetaData& info = InquireSoapMetaData();
  InvRegistry().RegisterInterface(info, kUddiNamespace);
  InvRegistry().RegisterDefaultSOAPAction(info, "");
  for (const TTypeInfo* t : Types().all) {
    if (t->kind == TTypeKind::tkClass)
      RemTypeRegistry().RegisterXSClass(*t->classInfo, kUddiNamespace);
    else
      RemTypeRegistry().RegisterXSInfo(t, kUddiNamespace);
  }
}

}  // namespace norvo
