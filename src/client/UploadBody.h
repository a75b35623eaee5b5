// The body of an Upload request, generated while it is sent: the envelope's head, the
// Base64 text of a file read piece by piece, and the envelope's tail. Its exact length is
// known from the file's size before the first byte goes out, so the request carries a
// Content-Length and memory stays the same whatever the file's size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "client/RequestEnvelope.h"

namespace norvo::client {

// Line break written after every 76 Base64 characters.
inline constexpr std::string_view kUploadLineBreak = "\n";

class UploadBody {
public:
  // Sends `fileSize` bytes of the open descriptor `fd` (read from its current position)
  // inside `parts`. The descriptor stays the caller's.
  UploadBody(int fd, std::uint64_t fileSize, EnvelopeParts parts);
  UploadBody(const UploadBody&) = delete;
  UploadBody& operator=(const UploadBody&) = delete;

  // Bytes of the whole request body.
  std::uint64_t Size() const noexcept { return size_; }
  // File bytes read so far.
  std::uint64_t FileBytesRead() const noexcept { return fileRead_; }
  std::uint64_t FileSize() const noexcept { return fileSize_; }

  // Copies the next bytes of the body into `out`; returns how many (0 at the end). Throws
  // UsageError when the file cannot be read or ends before its size.
  std::size_t Read(char* out, std::size_t capacity);

private:
  // Reads and encodes the next piece of the file into text_.
  void Refill();

  int fd_;
  std::uint64_t fileSize_;
  std::uint64_t fileRead_ = 0;
  EnvelopeParts parts_;
  std::uint64_t size_;
  std::uint64_t sent_ = 0;
  std::vector<std::uint8_t> raw_;
  std::string text_;        // encoded piece not yet handed out
  std::size_t textAt_ = 0;  // next byte of text_ to hand out
};

}  // namespace norvo::client
