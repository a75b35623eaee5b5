// Stored option names to option bits.
#include "soap/ConverterOptions.h"

namespace norvo {

// Builds the option mask by looking up each stored name in a fixed table and OR-ing in the bit of
// the matching row.
TSOAPConvertOptions ConvertOptionsFromNames(const std::vector<std::string>& names) {
  struct Named { std::string_view name; TSOAPConvertOption option; };
  // An option added to the enum needs a row here too, or its name is silently ignored.
  static constexpr Named kNames[] = {
      {"soSendUntyped", soSendUntyped},
      {"soSendMultiRefObj", soSendMultiRefObj},
      {"soSendMultiRefArray", soSendMultiRefArray},
      {"soTryAllSchema", soTryAllSchema},
      {"soRootRefNodesToBody", soRootRefNodesToBody},
      {"soDocument", soDocument},
      {"soReturnSuccessForFault", soReturnSuccessForFault},
      {"soUTF8InHeader", soUTF8InHeader},
      {"soDontSendEmptyNodes", soDontSendEmptyNodes},
      {"soCacheMimeResponse", soCacheMimeResponse},
      {"soUTF8EncodeXML", soUTF8EncodeXML},
      {"soLiteralParams", soLiteralParams},
      {"soCustomFaultAtDetailsNode", soCustomFaultAtDetailsNode},
  };
  // Starts from no bits, not from kDefaultConvertOptions, so an empty list gives 0.
  TSOAPConvertOptions options = 0;
  // Matching is exact and case-sensitive; order and repeats don't matter. "soSendMultiRefObj" with
  // "soDocument" gives 2 | 32 = 34.
  for (const std::string& n : names)
    for (const Named& k : kNames)
      if (k.name == n) options |= k.option;
  return options;
}

}  // namespace norvo
