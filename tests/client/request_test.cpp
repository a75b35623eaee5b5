// The client's requests as the service's own decoder reads them: the small calls with
// awkward names, and Upload bodies generated piece by piece, whose announced length must
// be exact for every size around the Base64 line and piece boundaries.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "client/ClientErrors.h"
#include "client/ContractNames.h"
#include "client/RequestEnvelope.h"
#include "client/UploadBody.h"
#include "e2e/SoapCalls.h"
#include "soapdecode/decode_fixture.h"
#include "support/TempFolder.h"

namespace norvo::client {
namespace {

using decodetest::Decode;

// The whole body an UploadBody produces, read in pieces of `piece` bytes.
std::string Produce(UploadBody& body, std::size_t piece) {
  std::string out;
  std::string buffer(piece, '\0');
  for (std::size_t n; (n = body.Read(buffer.data(), piece)) > 0;) out.append(buffer, 0, n);
  return out;
}

TEST(Requests, TextCallsCarryTheirArgumentExactly) {
  for (const std::string name : {"plain.txt", "a & b <c>.txt", "fólder/ñame\\x", ""}) {
    SCOPED_TRACE(name);
    const decodetest::Outcome download = Decode(TextCallEnvelope(kDownload, kArqArgument, name));
    ASSERT_FALSE(download.error) << *download.error;
    EXPECT_EQ(download.operation, 1);
    EXPECT_EQ(download.Text(0), name);
    const decodetest::Outcome list = Decode(TextCallEnvelope(kAvailableFiles, kFolderArgument, name));
    ASSERT_FALSE(list.error) << *list.error;
    EXPECT_EQ(list.operation, 0);
    EXPECT_EQ(list.Text(0), name);
  }
}

TEST(Requests, UploadBodyHasItsAnnouncedLengthAndDecodesToTheFile) {
  TempFolder dir("norvo-client-upload");
  // Around one Base64 line (57 bytes) and one piece of the generator (4096 lines).
  const std::size_t piece = 57 * 4096;
  for (std::size_t size : {0ul, 1ul, 2ul, 3ul, 56ul, 57ul, 58ul, 114ul, piece - 1, piece, piece + 1,
                           2 * piece + 5}) {
    SCOPED_TRACE(size);
    const std::string bytes = e2e::PatternBytes(size, static_cast<unsigned>(size));
    Spit(dir / "f", bytes);
    const int fd = open((dir / "f").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    UploadBody body(fd, size, UploadEnvelope("dir/up.bin"));
    const std::string request = Produce(body, 1000);
    close(fd);
    EXPECT_EQ(request.size(), body.Size());
    EXPECT_EQ(body.FileBytesRead(), size);
    const decodetest::Outcome upload = Decode(request);
    ASSERT_FALSE(upload.error) << *upload.error;
    EXPECT_EQ(upload.operation, 2);
    EXPECT_EQ(upload.Text(0), "dir/up.bin");
    EXPECT_TRUE(upload.Bytes(1) == bytes);
  }
}

TEST(Requests, AFileThatShrinksWhileSentIsALocalFailure) {
  TempFolder dir("norvo-client-upload");
  Spit(dir / "f", std::string(100, 'x'));
  const int fd = open((dir / "f").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  UploadBody body(fd, 200, UploadEnvelope("x"));
  EXPECT_THROW(Produce(body, 64), UsageError);
  close(fd);
}

}  // namespace
}  // namespace norvo::client
