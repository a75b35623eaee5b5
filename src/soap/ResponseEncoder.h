// The converter's writing side: the SOAP 1.1 response envelope (RPC style, SOAP
// encoding) of a call that returned, and the rules by which each value becomes XML.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "platform/Exception.h"
#include "service/InvContext.h"
#include "service/InvokeRegistry.h"
#include "service/TypeInfo.h"
#include "service/Value.h"
#include "soap/ConverterOptions.h"
#include "soap/RequestDecoder.h"
#include "soap/ResponseBody.h"
#include "xml/XmlDocument.h"

namespace norvo {

// A value that cannot be written (unsupported kind, unregistered type, ...).
NORVO_DECLARE_EXCEPTION(ESOAPEncodeError, Exception);

// Writes the values of one document and keeps its per-document state: the reference
// counter (from 1) and the ids of objects already written as multi-reference elements.
class TSoapValueWriter {
public:
  explicit TSoapValueWriter(TSOAPConvertOptions options) : options_(options) {}

  // Writes `value` of type `type` as the child `name` of `parent`, in the form the type's
  // kind requires. Multi-reference elements and new type-namespace declarations go to
  // `root`. Takes the value over: a byte array moves into the document unchanged (one
  // still in its file stays there) and its Base64 text is generated only when the
  // document is written out.
  //   scalars: <name xsi:type="xsd:...">text</name>
  //   byte arrays: <name xsi:type="xsd:base64Binary">Base64</name>
  //   other arrays: <name xsi:type="SOAP-ENC:Array" SOAP-ENC:arrayType="p:T[n]"> with one
  //     "item" per element, written by these same rules (objects as href references,
  //     strings as <item xsi:type="xsd:string">)
  //   objects: a multi-reference element p:T id="k" under root and <name href="#k"/>;
  //     nil gives <name xsi:nil="true"/>
  void WriteValue(XmlElement& root, XmlElement& parent, std::string_view name,
                  const TTypeInfo* type, TValue value);

  // The published members of an object, in declaration order (base class first), as
  // children of `element`.
  void WriteMembers(XmlElement& root, XmlElement& element, const TRemotable& object);

  // Element text of a scalar value; this only picks the conversion of ScalarText.h.
  // Date-times are written with the zone offset in force when the writer first needs it,
  // the same for every value of the document.
  std::string ScalarValueText(const TTypeInfo* type, const TValue& value);
  // The same text appended to `out`.
  void AppendScalarValueText(std::string& out, const TTypeInfo* type, const TValue& value);

  // The type's name as written in xsi:type and arrayType, qualified as seen from `root`
  // (its namespace declared there when missing).
  std::string QualifiedTypeName(XmlElement& root, const TTypeInfo* type);
  // The XML name of a member, looked up once per member and document.
  const std::string& MemberName(const TClassInfo& cls, const TPropInfo& member);

private:
  void WriteScalar(XmlElement& root, XmlElement& parent, std::string_view name,
                   const TTypeInfo* type, const TValue& value);
  void WriteArray(XmlElement& root, XmlElement& parent, std::string_view name,
                  const TTypeInfo* type, TValue value);
  void WriteObject(XmlElement& root, XmlElement& parent, std::string_view name,
                   const TTypeInfo* type, TValue value);
  // xsi:type, unless soSendUntyped is set; `element` lies under `root`.
  void SetTypeAttribute(XmlElement& root, XmlElement& element, std::string_view qualifiedType);
  // CurrentZoneBias(), read once: the time zone is looked up for the document, not for
  // every value of a long listing.
  int ZoneBias();

  TSOAPConvertOptions options_;
  std::optional<int> zoneBias_;
  // A listing writes the same few type and member names for every item: each is worked
  // out once. A qualified name stays valid because the prefix it uses, once found or
  // declared at `root`, stays the nearest one in scope there.
  struct TTypeNameMemo {
    const XmlElement* root;
    const TTypeInfo* type;
    std::string qualified;
  };
  std::vector<TTypeNameMemo> typeNames_;
  // The xsi prefix as seen from `root`, for the same reason.
  const XmlElement* xsiRoot_ = nullptr;
  std::optional<std::string> xsiPrefix_;
  struct TMemberNameMemo {
    const TClassInfo* cls;
    const TPropInfo* member;
    std::string name;
  };
  std::deque<TMemberNameMemo> memberNames_;  // a deque: names handed out stay in place
  std::int32_t nextId_ = 1;
  std::unordered_map<const TRemotable*, std::int32_t> ids_;
  std::unordered_set<const TRemotable*> open_;  // objects being written in place
};

// An array of bytes, written as one Base64 text.
bool IsByteArrayType(const TTypeInfo* type);

// The form in which a value of `type` is written.
enum class TValueForm { Array, Object, Scalar, Unsupported };
TValueForm ValueFormOf(const TTypeInfo* type);

// Writes the response envelope of operation `methodIndex` of `intf` into `out`: the
// result under "return" (taken out of the context), nothing for an operation without
// one. Raises without writing anything when a value cannot be encoded.
void BuildResponse(const TIntfEntry& intf, int methodIndex, TInvContext& ctx,
                   TResponseBody& out, const THeaderList& outHeaders,
                   TSOAPConvertOptions options);

}  // namespace norvo
