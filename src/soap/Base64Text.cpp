// Table-driven Base64: encoding maps 12 bits to two characters at a time; decoding ORs
// four pre-shifted table entries, so a single test on a flag bit catches any character
// that needs the slow path (line breaks, padding, anything else).
#include "soap/Base64Text.h"

#include "platform/Exception.h"
#include "platform/MemoryAdvice.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#define NORVO_BASE64_SSSE3 1
#endif

namespace norvo {

namespace {

constexpr char kAlphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::size_t kGroupsPerLine = kBase64LineChars / 4;  // 19

// Two characters for every 12-bit value.
struct PairTable {
  std::array<char, 8192> chars{};
  constexpr PairTable() {
    for (int v = 0; v < 4096; ++v) {
      chars[2 * v] = kAlphabet[v >> 6];
      chars[2 * v + 1] = kAlphabet[v & 63];
    }
  }
};
constexpr PairTable kPairs;

constexpr std::uint32_t kSlow = 0x01000000;  // not a plain alphabet character

// kDecode[k][c]: the 6-bit value of c shifted into place k of a 24-bit group.
struct DecodeTable {
  std::array<std::array<std::uint32_t, 256>, 4> shifted{};
  std::array<std::int8_t, 256> value{};  // 0..63, 64 for "=", -1 skipped
  constexpr DecodeTable() {
    for (int c = 0; c < 256; ++c) {
      value[c] = -1;
      for (int k = 0; k < 4; ++k) shifted[k][c] = kSlow;
    }
    for (int v = 0; v < 64; ++v) {
      auto c = static_cast<unsigned char>(kAlphabet[v]);
      value[c] = static_cast<std::int8_t>(v);
      for (int k = 0; k < 4; ++k) shifted[k][c] = std::uint32_t(v) << (18 - 6 * k);
    }
    value['='] = 64;
  }
};
constexpr DecodeTable kDecode;

inline std::uint64_t LoadBigEndian64(const std::uint8_t* in) noexcept {
  std::uint64_t v;
  std::memcpy(&v, in, 8);
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
  return v;
}

// Two groups (six bytes) from one 8-byte load; reads two bytes past the groups.
inline void EncodeTwoGroups(const std::uint8_t* in, char* out) noexcept {
  std::uint64_t v = LoadBigEndian64(in);
  std::memcpy(out, &kPairs.chars[2 * ((v >> 52) & 0xFFF)], 2);
  std::memcpy(out + 2, &kPairs.chars[2 * ((v >> 40) & 0xFFF)], 2);
  std::memcpy(out + 4, &kPairs.chars[2 * ((v >> 28) & 0xFFF)], 2);
  std::memcpy(out + 6, &kPairs.chars[2 * ((v >> 16) & 0xFFF)], 2);
}

inline void EncodeGroup(const std::uint8_t* in, char* out) noexcept {
  std::uint32_t v = std::uint32_t(in[0]) << 16 | std::uint32_t(in[1]) << 8 | in[2];
  std::memcpy(out, &kPairs.chars[2 * (v >> 12)], 2);
  std::memcpy(out + 2, &kPairs.chars[2 * (v & 0xFFF)], 2);
}

// The last group of one or two bytes, padded.
inline void EncodeTail(const std::uint8_t* in, std::size_t n, char* out) noexcept {
  std::uint32_t v = std::uint32_t(in[0]) << 16 | (n > 1 ? std::uint32_t(in[1]) << 8 : 0);
  out[0] = kAlphabet[v >> 18];
  out[1] = kAlphabet[(v >> 12) & 63];
  out[2] = n > 1 ? kAlphabet[(v >> 6) & 63] : '=';
  out[3] = '=';
}

#ifdef NORVO_BASE64_SSSE3
// Sixteen characters from the first twelve of sixteen loaded bytes: a shuffle puts each
// group's bytes in a 32-bit lane, two multiplies move the four 6-bit values into bytes,
// and the alphabet is reached by adding an offset chosen by the value's range.
__attribute__((target("ssse3"))) inline __m128i EncodeTwelve(__m128i in) noexcept {
  in = _mm_shuffle_epi8(in, _mm_set_epi8(10, 11, 9, 10, 7, 8, 6, 7, 4, 5, 3, 4, 1, 2, 0, 1));
  const __m128i high = _mm_mulhi_epu16(_mm_and_si128(in, _mm_set1_epi32(0x0fc0fc00)),
                                       _mm_set1_epi32(0x04000040));
  const __m128i low = _mm_mullo_epi16(_mm_and_si128(in, _mm_set1_epi32(0x003f03f0)),
                                      _mm_set1_epi32(0x01000010));
  const __m128i values = _mm_or_si128(high, low);
  // Offsets: A-Z +65, a-z +71, 0-9 -4, '+' -19, '/' -16.
  const __m128i offsets =
      _mm_setr_epi8(65, 71, -4, -4, -4, -4, -4, -4, -4, -4, -4, -4, -19, -16, 0, 0);
  __m128i range = _mm_subs_epu8(values, _mm_set1_epi8(51));
  range = _mm_sub_epi8(range, _mm_cmpgt_epi8(values, _mm_set1_epi8(25)));
  return _mm_add_epi8(values, _mm_shuffle_epi8(offsets, range));
}

// One whole line: 57 bytes into 76 characters; no load reaches past the line.
__attribute__((target("ssse3"))) void EncodeLineVector(const std::uint8_t* in,
                                                       char* out) noexcept {
  for (int k = 0; k < 4; ++k) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 12 * k));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * k), EncodeTwelve(bytes));
  }
  for (std::size_t g = 16; g < kGroupsPerLine; ++g) EncodeGroup(in + 3 * g, out + 4 * g);
}

bool VectorEncoding() noexcept { return __builtin_cpu_supports("ssse3"); }
#else
void EncodeLineVector(const std::uint8_t*, char*) noexcept {}
bool VectorEncoding() noexcept { return false; }
#endif

// A whole line the portable way.
inline void EncodeLineScalar(const std::uint8_t* in, char* out) noexcept {
  // 19 groups: nine pairs (the last load ends inside the line), then one.
  for (std::size_t g = 0; g + 1 < kGroupsPerLine; g += 2) EncodeTwoGroups(in + 3 * g, out + 4 * g);
  EncodeGroup(in + 3 * (kGroupsPerLine - 1), out + 4 * (kGroupsPerLine - 1));
}

}  // namespace

std::uint64_t Base64TextLength(std::uint64_t byteCount, std::size_t lineBreakLength) noexcept {
  std::uint64_t chars = (byteCount + 2) / 3 * 4;
  return chars + chars / kBase64LineChars * lineBreakLength;
}

std::size_t EncodeBase64Range(std::span<const std::uint8_t> data, std::size_t from,
                              std::size_t to, std::string_view lineBreak, char* out) noexcept {
  char* const start = out;
  const std::uint8_t* p = data.data() + from;
  std::size_t group = from / 3;  // global number of the next group
  std::size_t left = to - from;
  static const bool vector = VectorEncoding();
  while (left >= 3) {
    // Whole lines at once when aligned: the common case.
    if (group % kGroupsPerLine == 0 && left >= kBase64LineBytes) {
      if (vector)
        EncodeLineVector(p, out);
      else
        EncodeLineScalar(p, out);
      out += kBase64LineChars;
      std::memcpy(out, lineBreak.data(), lineBreak.size());
      out += lineBreak.size();
      p += kBase64LineBytes;
      left -= kBase64LineBytes;
      group += kGroupsPerLine;
      continue;
    }
    EncodeGroup(p, out);
    out += 4;
    p += 3;
    left -= 3;
    if (++group % kGroupsPerLine == 0) {
      std::memcpy(out, lineBreak.data(), lineBreak.size());
      out += lineBreak.size();
    }
  }
  if (left > 0) {
    EncodeTail(p, left, out);
    out += 4;
    if (++group % kGroupsPerLine == 0) {
      std::memcpy(out, lineBreak.data(), lineBreak.size());
      out += lineBreak.size();
    }
  }
  return static_cast<std::size_t>(out - start);
}

std::string EncodeBase64(std::span<const std::uint8_t> data, std::string_view lineBreak) {
  std::string out;
  ResizeLarge(out, Base64TextLength(data.size(), lineBreak.size()));
  out.resize(EncodeBase64Range(data, 0, data.size(), lineBreak, out.data()));
  return out;
}

void ProduceBase64Text(std::span<const std::uint8_t> data, std::string_view lineBreak,
                       const XmlSink& sink) {
  const std::size_t lineSize = kBase64LineChars + lineBreak.size();
  const std::size_t lines = std::max<std::size_t>(1, kXmlPieceSize / lineSize);
  const std::size_t step = lines * kBase64LineBytes;
  char buffer[kXmlPieceSize + 16];
  for (std::size_t from = 0; from < data.size(); from += step) {
    std::size_t to = std::min(data.size(), from + step);
    std::size_t n = EncodeBase64Range(data, from, to, lineBreak, buffer);
    sink(std::string_view(buffer, n));
  }
}

// Spare bytes: pairs of groups are stored with an 8-byte write.
std::size_t Base64DecodedCapacity(std::size_t textSize) noexcept { return textSize / 4 * 3 + 8; }

std::size_t Base64Decoder::Decode(std::string_view text, std::uint8_t* const out) noexcept {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::uint8_t* o = out;
  std::size_t i = 0;
  unsigned char* const group = group_;
  int have = have_;
  while (i < n) {
    if (have == 0) {
      while (i + 8 <= n) {
        std::uint32_t a = kDecode.shifted[0][s[i]] | kDecode.shifted[1][s[i + 1]] |
                          kDecode.shifted[2][s[i + 2]] | kDecode.shifted[3][s[i + 3]];
        std::uint32_t b = kDecode.shifted[0][s[i + 4]] | kDecode.shifted[1][s[i + 5]] |
                          kDecode.shifted[2][s[i + 6]] | kDecode.shifted[3][s[i + 7]];
        if ((a | b) & kSlow) break;
        std::uint64_t v = (std::uint64_t(a) << 40) | (std::uint64_t(b) << 16);
        if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
        std::memcpy(o, &v, 8);
        o += 6;
        i += 8;
      }
      while (i + 4 <= n) {
        std::uint32_t v = kDecode.shifted[0][s[i]] | kDecode.shifted[1][s[i + 1]] |
                          kDecode.shifted[2][s[i + 2]] | kDecode.shifted[3][s[i + 3]];
        if (v & kSlow) break;
        if constexpr (std::endian::native == std::endian::little) {
          std::uint32_t be = __builtin_bswap32(v << 8);
          std::memcpy(o, &be, 4);
        } else {
          std::uint32_t be = v << 8;
          std::memcpy(o, &be, 4);
        }
        o += 3;
        i += 4;
      }
      if (i >= n) break;
    }
    // Slow path: one character at a time until the group is complete.
    unsigned char c = s[i++];
    if (kDecode.value[c] < 0) continue;
    group[have++] = c;
    if (have < 4) continue;
    have = 0;
    std::uint32_t v = 0;
    for (int k = 0; k < 4; ++k)
      v = v << 6 | (group[k] == '=' ? 0 : std::uint32_t(kDecode.value[group[k]]));
    o[0] = std::uint8_t(v >> 16);
    o[1] = std::uint8_t(v >> 8);
    o[2] = std::uint8_t(v);
    o += group[2] == '=' && group[3] == '=' ? 1 : group[3] == '=' ? 2 : 3;
  }
  have_ = have;
  return static_cast<std::size_t>(o - out);
}

std::size_t DecodeBase64Into(std::string_view text, std::uint8_t* out) noexcept {
  return Base64Decoder().Decode(text, out);
}

namespace {

// Text decoded at a time: the zero fill of the room for its bytes is still in the cache
// when the decoder overwrites it.
constexpr std::size_t kDecodeStep = 256 * 1024;

// Decodes piece by piece into a buffer reserved once; with `owner` (the text's own
// string), the pages of the part decoded go back to the system every kReleaseStep bytes.
std::vector<std::uint8_t> DecodeInSteps(std::string_view text, std::string* owner) {
  std::vector<std::uint8_t> out;
  ReserveLarge(out, Base64DecodedCapacity(text.size()) + 16);
  Base64Decoder decoder;
  std::size_t released = 0;
  for (std::size_t from = 0; from < text.size();) {
    const std::size_t n = std::min(kDecodeStep, text.size() - from);
    const std::size_t done = out.size();
    // A group left open by the piece before adds at most three characters.
    out.resize(std::min(out.capacity(), done + Base64DecodedCapacity(n + 3)));
    out.resize(done + decoder.Decode(text.substr(from, n), out.data() + done));
    from += n;
    if (owner && from - released >= kReleaseStep) {
      ReleasePages(owner->data() + released, from - released);
      released = from;
    }
  }
  return out;
}

}  // namespace

std::vector<std::uint8_t> DecodeBase64(std::string_view text) {
  return DecodeInSteps(text, nullptr);
}

std::vector<std::uint8_t> DecodeBase64Releasing(std::string&& text) {
  std::string owned = std::move(text);
  return DecodeInSteps(owned, &owned);
}

Base64TextProducer::Base64TextProducer(std::vector<std::uint8_t> bytes)
    : owned_(std::move(bytes)),
      bytes_(owned_),
      size_(Base64TextLength(bytes_.size(), kBase64XmlCrLf.size())) {}

Base64TextProducer::Base64TextProducer(std::span<const std::uint8_t> bytes)
    : bytes_(bytes), size_(Base64TextLength(bytes_.size(), kBase64XmlCrLf.size())) {}

void Base64TextProducer::Produce(const XmlSink& sink) const {
  ProduceBase64Text(bytes_, kBase64XmlCrLf, sink);
}

namespace {

constexpr std::size_t kXmlLineSize = kBase64LineChars + kBase64XmlCrLf.size();

// Copies text [offset, offset + count) of the XML Base64 text of `total` bytes into `out`.
// `bytesFrom(from)`, for `from` at the start of a line, gives the bytes from there on: at
// least a whole line's worth, or all that are left.
template <typename BytesFrom>
std::size_t ReadXmlBase64(std::uint64_t total, std::uint64_t textSize, std::uint64_t offset,
                          char* out, std::size_t count, const BytesFrom& bytesFrom) {
  if (offset >= textSize) return 0;
  count = static_cast<std::size_t>(std::min<std::uint64_t>(count, textSize - offset));
  std::size_t done = 0;
  while (done < count) {
    const std::uint64_t pos = offset + done;
    const std::uint64_t from = pos / kXmlLineSize * kBase64LineBytes;
    const std::size_t within = static_cast<std::size_t>(pos % kXmlLineSize);
    const std::span<const std::uint8_t> bytes = bytesFrom(from);
    const std::size_t wholeLines = (count - done) / kXmlLineSize;
    if (within == 0 && wholeLines > 0) {
      // The common case: whole lines straight into the caller's buffer, as many as it has
      // room for and the bytes at hand cover; the last line of the data may be short.
      std::size_t n = static_cast<std::size_t>(
          std::min<std::uint64_t>(bytes.size(), std::uint64_t{wholeLines} * kBase64LineBytes));
      if (from + n < total) n -= n % kBase64LineBytes;
      done += EncodeBase64Range(bytes.first(n), 0, n, kBase64XmlCrLf, out + done);
      continue;
    }
    // A line cut by the start or the end of the piece goes through a line buffer.
    char lineText[kXmlLineSize + 16];
    const std::size_t lineBytes =
        static_cast<std::size_t>(std::min<std::uint64_t>(kBase64LineBytes, total - from));
    const std::size_t n =
        EncodeBase64Range(bytes.first(lineBytes), 0, lineBytes, kBase64XmlCrLf, lineText);
    const std::size_t take = std::min(n - within, count - done);
    std::memcpy(out + done, lineText + within, take);
    done += take;
  }
  return done;
}

}  // namespace

std::size_t Base64TextProducer::ReadAt(std::uint64_t offset, char* out, std::size_t count) const {
  return ReadXmlBase64(bytes_.size(), size_, offset, out, count, [this](std::uint64_t from) {
    return bytes_.subspan(static_cast<std::size_t>(from));
  });
}

Base64FileTextProducer::Base64FileTextProducer(std::shared_ptr<FileBytes> bytes)
    : bytes_(std::move(bytes)), size_(Base64TextLength(bytes_->Size(), kBase64XmlCrLf.size())) {}

std::size_t Base64FileTextProducer::ReadAt(std::uint64_t offset, char* out,
                                           std::size_t count) const {
  return ReadXmlBase64(bytes_->Size(), size_, offset, out, count, [this](std::uint64_t from) {
    const std::span<const std::uint8_t> bytes = bytes_->At(from, kBase64LineBytes);
    if (bytes.empty()) throw EReadError(bytes_->FailureText());
    return bytes;
  });
}

void Base64FileTextProducer::Produce(const XmlSink& sink) const {
  // Pieces of whole lines.
  constexpr std::size_t kPiece = kXmlPieceSize / kXmlLineSize * kXmlLineSize;
  char buffer[kPiece];
  for (std::uint64_t offset = 0; offset < size_;) {
    const std::size_t n = ReadAt(offset, buffer, kPiece);
    sink(std::string_view(buffer, n));
    offset += n;
  }
}

}  // namespace norvo
