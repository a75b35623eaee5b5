// Options of the SOAP converter: which forms the request decoder accepts and which the
// response encoder writes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace norvo {

enum TSOAPConvertOption : unsigned {
  soSendUntyped = 1u << 0,
  soSendMultiRefObj = 1u << 1,
  soSendMultiRefArray = 1u << 2,
  soTryAllSchema = 1u << 3,
  soRootRefNodesToBody = 1u << 4,
  soDocument = 1u << 5,
  soReturnSuccessForFault = 1u << 6,
  soUTF8InHeader = 1u << 7,
  soDontSendEmptyNodes = 1u << 8,
  soCacheMimeResponse = 1u << 9,
  soUTF8EncodeXML = 1u << 10,
  soLiteralParams = 1u << 11,
  soCustomFaultAtDetailsNode = 1u << 12,
};

using TSOAPConvertOptions = unsigned;

// The converter's own defaults, used only when nothing configures it.
inline constexpr TSOAPConvertOptions kDefaultConvertOptions =
    soSendMultiRefObj | soTryAllSchema | soRootRefNodesToBody | soCacheMimeResponse |
    soUTF8EncodeXML;

// Option names as stored in a module description ("soSendMultiRefObj"); unknown names are
// ignored.
TSOAPConvertOptions ConvertOptionsFromNames(const std::vector<std::string>& names);

}  // namespace norvo
