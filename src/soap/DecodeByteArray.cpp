// Byte arrays in requests. The array form checks the declared dimensions but sizes the
// result by the items actually sent; items keep the low 8 bits of their integer value.
#include "soap/DecodeByteArray.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "service/XmlNames.h"
#include "soap/Base64Text.h"
#include "soap/DecodeReference.h"
#include "soap/DecodeTypeName.h"
#include "soap/ScalarText.h"
#include "soap/SoapEnvelopeNames.h"
#include "soap/StreamedParameters.h"

namespace norvo {

namespace {

bool IsBase64Form(const TXmlTypeName& type) {
  return type.name.empty() || type.name == soapnames::kBase64Binary ||
         (type.uri == kSoapEncodingNamespace && type.name == soapnames::kBase64);
}

TByteDynArray ReadBase64(XmlElement& data) {
  // An element that carries an id may be referenced again, so its text stays in the tree.
  if (data.FindAttributeByNameOrLocalName(soapnames::kId))
    return DecodeBase64Text(ElementSingleText(data));
  // Its memory goes back while the bytes are decoded.
  return DecodeBase64Releasing(TakeElementSingleText(data));
}

// "xsd:byte[10]", "xsd:byte[]", "xsd:byte[2,3]", "xsd:byte[2][3]": every entry inside the
// brackets must be empty or an integer. The sizes themselves are not used.
void CheckArrayDimensions(std::string_view arrayType) {
  std::size_t open = arrayType.find('[');
  while (open != std::string_view::npos) {
    std::size_t close = arrayType.find(']', open + 1);
    std::string_view inside = arrayType.substr(
        open + 1, close == std::string_view::npos ? std::string_view::npos : close - open - 1);
    for (;;) {
      std::size_t comma = inside.find(',');
      std::string_view entry = inside.substr(0, comma);
      if (!entry.empty()) TextToInteger(entry);
      if (comma == std::string_view::npos) break;
      inside.remove_prefix(comma + 1);
    }
    if (close == std::string_view::npos) break;
    open = arrayType.find('[', close + 1);
  }
}

void CheckArrayType(const XmlElement& data) {
  if (const XmlAttribute* a = data.FindAttributeNS(kSoapEncodingNamespace, soapnames::kArrayType))
    CheckArrayDimensions(a->value);
}

// The items in the tree, after `bytes` (those taken while parsing).
TByteDynArray ReadItems(const XmlElement& data, const XmlElement& root, TByteDynArray bytes = {}) {
  for (const auto& child : data.Children()) {
    XmlElement* item = child->AsElement();
    if (!item) continue;
    const XmlElement& value = ResolveReference(root, *item);
    bytes.push_back(static_cast<std::uint8_t>(TextToInteger(ElementSingleText(value))));
  }
  return bytes;
}

}  // namespace

TByteDynArray ReadByteDynArray(XmlElement& data, const XmlElement& root,
                               TSOAPConvertOptions options) {
  if (IsBase64Form(ElementTypeName(data, options))) return ReadBase64(data);
  CheckArrayType(data);
  return ReadItems(data, root);
}

}  // namespace norvo

namespace norvo {

TValue ReadByteArrayValue(XmlElement& data, const XmlElement& root, TSOAPConvertOptions options) {
  if (IsBase64Form(ElementTypeName(data, options))) {
    if (std::shared_ptr<TReceivedBytes> bytes = DivertedBytes(data)) return TValue(std::move(bytes));
  } else if (std::shared_ptr<TReceivedBytes> taken = TakenItems(data)) {
    CheckArrayType(data);
    if (!data.FirstChildElement()) return TValue(std::move(taken));
    // Items the parse left in the tree follow those it took: all of them in memory.
    std::string held;
    if (taken->WriteFailed() || !taken->ReadAll(held)) throw EWriteError("Stream write error");
    return TValue(ReadItems(data, root, TByteDynArray(held.begin(), held.end())));
  }
  return TValue(ReadByteDynArray(data, root, options));
}

}  // namespace norvo
