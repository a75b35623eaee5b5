// Small helpers shared by the fuzz targets: checks that end the run with a message (the
// fuzzer records the input that broke them) and ways of cutting an input into fields.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace norvo::fuzz {

// A broken property is a finding like a crash: print it and abort, so libFuzzer saves the
// input and the replay test fails.
#define FUZZ_CHECK(condition, ...)                                                      \
  do {                                                                                  \
    if (!(condition)) {                                                                 \
      std::fprintf(stderr, "fuzz check failed at %s:%d: %s\n", __FILE__, __LINE__,     \
                   #condition);                                                         \
      std::fprintf(stderr, "  " __VA_ARGS__);                                           \
      std::fprintf(stderr, "\n");                                                       \
      std::abort();                                                                     \
    }                                                                                   \
  } while (0)

inline std::string_view AsText(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The text before the first line feed, and the rest after it (empty when there is none).
inline std::string_view TakeLine(std::string_view& text) {
  const size_t eol = text.find('\n');
  const std::string_view line = text.substr(0, eol);
  text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);
  return line;
}

// Small inputs cannot reach the paths that only large texts take (the parser's chunks and
// its handling of a text of a mebibyte or more, the body read in steps). Inside an input,
// "\x7fRPT", a byte L, L % 16 + 1 bytes of a unit and a byte N stand for the unit repeated
// to a length that N picks: (N + 1) * 256 bytes below 248, so that most runs stay short and
// quick, else 1 MiB + (N - 248) * 128 KiB, just past the sizes where the large-text paths
// begin. The expanded text stops growing at `cap`.
inline constexpr std::string_view kRepeatMarker = "\x7fRPT";

inline size_t RepeatLength(unsigned char n) {
  return n < 248 ? (n + size_t{1}) * 256 : (size_t{1} << 20) + (n - size_t{248}) * 128 * 1024;
}

inline std::string ExpandRepeats(std::string_view input, size_t cap = size_t{4} << 20) {
  std::string out;
  for (;;) {
    const size_t at = input.find(kRepeatMarker);
    if (at == std::string_view::npos) break;
    out.append(input.substr(0, at));
    input.remove_prefix(at + kRepeatMarker.size());
    if (input.empty()) break;
    const size_t unitSize = static_cast<unsigned char>(input[0]) % 16 + 1;
    if (input.size() < 1 + unitSize + 1) break;
    const std::string_view unit = input.substr(1, unitSize);
    const size_t target = RepeatLength(static_cast<unsigned char>(input[1 + unitSize]));
    input.remove_prefix(1 + unitSize + 1);
    // Whole units, appended a block of them at a time.
    std::string block;
    while (block.size() < 4096) block.append(unit);
    const size_t length = std::min(target, cap - std::min(cap, out.size())) / unit.size() * unit.size();
    for (size_t made = 0; made < length; made += block.size())
      out.append(block, 0, std::min(block.size(), length - made));
  }
  out.append(input);
  return out;
}

// Printable form of a short text for messages: other bytes as \xNN, cut after 200.
inline std::string Printable(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size() && i < 200; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 32 && c < 127 && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  if (text.size() > 200) out += "...";
  return out;
}

}  // namespace norvo::fuzz
