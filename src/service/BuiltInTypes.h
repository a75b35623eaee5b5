// The registry's built-in set: scalar types, the byte and string arrays, and the XML
// Schema date and time classes, in the order they are registered.
#pragma once

#include <span>

namespace norvo {

struct TRemRegEntry;
struct TClassInfo;

// The built-in entries as one constant table.
std::span<const TRemRegEntry> BuiltInTypeEntries();

// The built-in class registered under "dateTime" ahead of TDateTime.
const TClassInfo& XSDateTimeClass();

}  // namespace norvo
