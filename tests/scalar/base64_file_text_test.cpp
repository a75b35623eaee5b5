// The Base64 text of bytes read from their open file a window at a time: the same text as
// from bytes in memory, read in pieces of any size from any position, across the window's
// edges; and a file that fails or ends early under the reader raises instead of padding.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/Exception.h"
#include "platform/FileBytes.h"
#include "soap/Base64Text.h"
#include "support/OpenForReading.h"
#include "support/TempFolder.h"

namespace norvo {
namespace {

constexpr std::size_t kWindow = FileBytes::kWindowBytes;

std::string Pattern(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 2654435761u) >> 13);
  return s;
}

std::span<const std::uint8_t> AsBytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::shared_ptr<FileBytes> Open(const std::string& path) {
  FileHandle file = OpenForReading(path);
  EXPECT_TRUE(file.IsOpen()) << path;
  const std::uint64_t size = std::filesystem::file_size(path);
  return std::make_shared<FileBytes>(std::move(file), size, path);
}

// Reads the whole text from `offset` on in pieces of `piece` bytes.
std::string ReadFrom(const XmlPullTextProducer& p, std::uint64_t offset, std::size_t piece) {
  std::string text, buffer(piece, '\0');
  while (std::size_t n = p.ReadAt(offset + text.size(), buffer.data(), piece)) text.append(buffer, 0, n);
  return text;
}

TEST(Base64FileText, SameTextAsFromMemoryAcrossWindowEdges) {
  TempFolder dir("norvo-base64-file");
  // Line ends (57 bytes a line) and the window's edges, which fall inside lines.
  const std::size_t sizes[] = {1, 2, 3, 56, 57, 58, 114, kWindow - 1, kWindow, kWindow + 1,
                               3 * kWindow + 100};
  for (std::size_t size : sizes) {
    SCOPED_TRACE(size);
    const std::string content = Pattern(size);
    Spit(dir / "f.bin", content);
    const std::string expected = EncodeBase64(AsBytes(content), kBase64XmlCrLf);
    Base64FileTextProducer producer(Open(dir / "f.bin"));
    ASSERT_EQ(producer.Size(), expected.size());

    std::string produced;
    producer.Produce([&](std::string_view piece) {
      EXPECT_LE(piece.size(), kXmlPieceSize);
      produced.append(piece);
    });
    EXPECT_TRUE(produced == expected);
    // Pieces cut inside lines, on line ends, and larger than a window.
    for (std::size_t piece : {1u, 81u, 82u, 83u, 8192u, 400000u})
      EXPECT_TRUE(ReadFrom(producer, 0, piece) == expected) << "piece " << piece;
    // Positions behind the window that was read last.
    for (std::uint64_t offset : {expected.size() / 2, std::uint64_t{79}, std::uint64_t{0}}) {
      if (offset >= expected.size()) continue;
      EXPECT_TRUE(ReadFrom(producer, offset, 8192) == expected.substr(offset)) << offset;
    }
  }
}

TEST(Base64FileText, FileThatEndsEarlyRaisesWithItsPathAndPosition) {
  TempFolder dir("norvo-base64-file");
  const std::string content = Pattern(2 * kWindow);
  Spit(dir / "f.bin", content);
  auto bytes = Open(dir / "f.bin");
  Base64FileTextProducer producer(bytes);
  std::string buffer(8192, '\0');
  // The first window is held, then the file loses its second half.
  ASSERT_EQ(producer.ReadAt(0, buffer.data(), buffer.size()), buffer.size());
  std::filesystem::resize_file(dir / "f.bin", kWindow);
  std::uint64_t offset = buffer.size();
  try {
    while (std::size_t n = producer.ReadAt(offset, buffer.data(), buffer.size())) offset += n;
    FAIL() << "the whole text was read";
  } catch (const EReadError& e) {
    // Read up to where the file now ends.
    const std::uint64_t at = kWindow;
    EXPECT_EQ(std::string(e.what()), "Cannot read file \"" + (dir / "f.bin") + "\" at byte " +
                                         std::to_string(at) + " of " +
                                         std::to_string(content.size()) + ": it ended early");
  }
  EXPECT_TRUE(bytes->Failed());
  EXPECT_THROW(producer.Produce([](std::string_view) {}), EReadError);
}

TEST(Base64FileText, ReadThatFailsRaisesWithTheSystemText) {
#ifdef _WIN32
  GTEST_SKIP() << "Linux only: reads of an open folder fail with EISDIR";
#else
  TempFolder dir("norvo-base64-file");
  // A folder opens for reading, but every read of it fails (EISDIR).
  FileHandle folder(open(dir.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(folder.IsOpen());
  auto bytes = std::make_shared<FileBytes>(std::move(folder), 1000, dir.Path());
  EXPECT_TRUE(bytes->At(0, 1).empty());
  EXPECT_EQ(bytes->FailureText(),
            "Cannot read file \"" + dir.Path() + "\" at byte 0 of 1000: Is a directory");
  EXPECT_THROW(bytes->ReadAll(), EReadError);
  Base64FileTextProducer producer(bytes);
  char buffer[100];
  EXPECT_THROW(producer.ReadAt(0, buffer, sizeof buffer), EReadError);
#endif
}

}  // namespace
}  // namespace norvo
