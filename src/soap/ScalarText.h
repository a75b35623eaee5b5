// The one definition of how scalar values become element text and back: text, integers,
// date-times with the server's zone offset, Base64 byte arrays, Booleans and floating-point
// numbers. Internal text is UTF-8; no other code formats or parses a scalar value.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "xml/XmlNode.h"

namespace norvo {

// An element read as a single value holds something other than one text node.
NORVO_DECLARE_EXCEPTION(EElementTextError, Exception);

// ---- text of an input element
// Scalar parameters and members: the text of a single text-node child; otherwise the
// markup of all child nodes (CDATA arrives with its "<![CDATA[" "]]>", elements as markup).
std::string ElementValueText(const XmlElement& element);
// Array items and Base64 values: "" without children, the text of a single text or CDATA
// child, else EElementTextError "Element does not contain a single text node".
std::string ElementSingleText(const XmlElement& element);
// The same, moving the text out of the tree so a large value is held only once.
std::string TakeElementSingleText(XmlElement& element);

// ---- String: bytes that are not valid UTF-8 become "?" on the way out; identity on the way in
std::string StringToText(std::string_view value);
std::string TextToString(std::string_view text);
// The Append forms add the same text to `out`: a long listing writes its values into one
// answer without a string per value.
void AppendStringText(std::string& out, std::string_view value);

// ---- Integer (32-bit)
std::string IntegerToText(std::int32_t value);
void AppendIntegerText(std::string& out, std::int32_t value);
// Trims characters <= 32; decimal, or hexadecimal after "$", "x", "X", "0x", "0X" (at most
// 8 significant digits, two's complement). EConvertError "'%s' is not a valid integer value".
std::int32_t TextToInteger(std::string_view text);

// ---- TDateTime (local time)
// UTC minus local time in minutes, as in force now (TZ honoured): -03:00 gives 180.
int CurrentZoneBias();
// "yyyy-mm-ddThh:nn:ss.zzz" followed by "Z" or the offset ("-03:00") of the bias.
std::string FormatXsdDateTime(TDateTime value);
std::string FormatXsdDateTime(TDateTime value, int zoneBias);
void AppendXsdDateTime(std::string& out, TDateTime value, int zoneBias);
// The instant in server local time. EConvertError with "Invalid date string: %s",
// "Invalid time string: %s", "Hour Offset portion of time invalid", "Invalid minute: %d",
// "''%s'' is not a valid date and time" or "Invalid argument to time encode".
TDateTime ParseXsdDateTime(std::string_view text);
TDateTime ParseXsdDateTime(std::string_view text, int zoneBias);

// ---- TByteDynArray
// CR LF after every 76 characters, including after a last full line.
std::string EncodeBase64Text(std::span<const std::uint8_t> bytes);
// Skips every character outside the alphabet and "="; decodes groups of four one by one.
std::vector<std::uint8_t> DecodeBase64Text(std::string_view text);

// ---- Boolean and floating point (not used by the contract)
std::string BooleanToText(bool value);
// "true"/"1", "false"/"0", ignoring case after trimming.
// EConvertError "'%s' is not a valid boolean value".
bool TextToBoolean(std::string_view text);
// General format, up to 15 significant digits, "E" notation for large or small magnitudes,
// "NaN", "INF", "-INF".
std::string FloatToText(double value);
// EConvertError "'%s' is not a valid floating point value".
double TextToFloat(std::string_view text);

}  // namespace norvo
