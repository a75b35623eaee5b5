// The registry's built-in set: scalar types, the byte and string arrays, and the XML
// Schema date and time classes, in the order they are registered.
#pragma once

namespace norvo {

class TRemotableTypeRegistry;
struct TClassInfo;

void RegisterBuiltInTypes(TRemotableTypeRegistry& registry);

// The built-in class registered under "dateTime" ahead of TDateTime.
const TClassInfo& XSDateTimeClass();

}  // namespace norvo
