// Fuzz target: answers as the norvo client reads them (client/AnswerReader, client/Listing).
// The first byte picks the reading (bit 0: a Download, whose value is decoded into a sink,
// or a listing) and the size of the pieces the answer is fed in (the rest of the byte);
// the remaining bytes are the answer. Checked:
//   - reading ends in the answer's tree or one of the client's failures, never another
//     exception, and a listing is read from any tree that was accepted or refused cleanly;
//   - the decoded value does not depend on where the answer was cut into pieces: when the
//     answer is also read whole and both readings succeed, they give the same bytes.
#include <string>

#include "FuzzSupport.h"
#include "client/AnswerReader.h"
#include "client/ClientErrors.h"
#include "client/Listing.h"

using namespace norvo::client;

namespace {

struct Collect : ByteSink {
  std::string bytes;
  void Write(const std::uint8_t* data, std::size_t count) override {
    bytes.append(reinterpret_cast<const char*>(data), count);
  }
};

// Reads `answer` in pieces of `piece` bytes (0: whole); false when it was refused.
bool Read(std::string_view answer, std::size_t piece, bool download, std::string& value) {
  Collect sink;
  AnswerReader reader(download ? &sink : nullptr);
  try {
    if (piece == 0) {
      reader.Feed(answer);
    } else {
      for (std::size_t at = 0; at < answer.size(); at += piece) reader.Feed(answer.substr(at, piece));
    }
    reader.Finish();
    if (!download) ReadListing(reader);
  } catch (const ClientError&) {
    return false;
  }
  value = sink.bytes;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const bool download = data[0] & 1;
  const std::size_t piece = data[0] >> 1;  // 0 to 127
  const std::string_view answer = norvo::fuzz::AsText(data + 1, size - 1);
  std::string pieces, whole;
  const bool readInPieces = Read(answer, piece, download, pieces);
  if (piece != 0 && readInPieces && Read(answer, 0, download, whole))
    FUZZ_CHECK(pieces == whole, "pieces of %zu give %zu bytes, the whole answer %zu", piece,
               pieces.size(), whole.size());
  return 0;
}
