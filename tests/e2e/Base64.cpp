// Base64 for the end-to-end tests (see Base64.h).
#include "e2e/Base64.h"

#include <stdexcept>

namespace norvo::e2e {
namespace {
// Converts between bytes and Base64 text, with this one alphabet serving both directions. Encoding
// indexes it with six-bit groups, while decoding first inverts it into a lookup table. Both handle
// whole groups of three bytes or four characters in a loop and the shorter tail separately.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}

std::string EncodeBase64(std::string_view bytes) {
  std::string out((bytes.size() + 2) / 3 * 4, '=');
  size_t i = 0, n = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8 | (unsigned char)bytes[i + 2];
    out[n++] = kAlphabet[v >> 18];
    out[n++] = kAlphabet[(v >> 12) & 63];
    out[n++] = kAlphabet[(v >> 6) & 63];
    out[n++] = kAlphabet[v & 63];
  }
  out.resize(n);
  if (size_t rest = bytes.size() - i) {
    // Missing bytes count as zero bits: the single byte "M" (0x4D) gives the indexes 19 and 16, so
    // "TQ==".
    unsigned v = (unsigned char)bytes[i] << 16 | (rest == 2 ? (unsigned char)bytes[i + 1] << 8 : 0);
    out += {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], rest == 2 ? kAlphabet[(v >> 6) & 63] : '=', '='};
  }
  return out;
}

std::string DecodeBase64(std::string_view text) {
  int value[256];
  for (int& v : value) v = -1;
  for (int i = 0; i < 64; ++i) value[(unsigned char)kAlphabet[i]] = i;
  // An upper bound, since skipped blanks and padding yield no bytes; cut to the real length at the
  // end.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  size_t n = 0;
  unsigned bits = 0;
  int count = 0;
  for (char c : text) {
    if (c == '\r' || c == '\n' || c == ' ' || c == '\t') continue;
    if (c == '=') break;
    int v = value[(unsigned char)c];
    if (v < 0) throw std::runtime_error(std::string("not Base64: '") + c + "'");
    bits = bits << 6 | unsigned(v);
    if (++count == 4) {
      out[n++] = char(bits >> 16);
      out[n++] = char((bits >> 8) & 0xFF);
      out[n++] = char(bits & 0xFF);
      bits = 0;
      count = 0;
    }
  }
  if (count == 3) {
    // Three characters hold 18 bits: two bytes and two filler bits, which are dropped.
    out[n++] = char(bits >> 10);
    out[n++] = char((bits >> 2) & 0xFF);
  }
  // Two characters hold 12 bits: "TQ" gives 1232, and shifting out the four filler bits leaves 77,
  // "M".
  if (count == 2) out[n++] = char(bits >> 4);
  out.resize(n);
  return out;
}

}  // namespace norvo::e2e
