// Raw descriptor and in-memory implementations of the CGI byte source and sink.
#include "host/CGIStreams.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "platform/CgiProcess.h"
#include "platform/Exception.h"

namespace norvo {

size_t TFdInput::Read(char* buffer, size_t count) {
  if (count == 0) return 0;
  for (;;) {
    const long n = ReadDescriptor(fd_, buffer, count);
    if (n >= 0) return static_cast<size_t>(n);
    if (errno != EINTR) return 0;
  }
}

size_t TStringInput::Read(char* buffer, size_t count) {
  ++readCalls_;
  const size_t n = std::min(count, data_.size() - position_);
  if (n) std::memcpy(buffer, data_.data() + position_, n);
  position_ += n;
  return n;
}

TFdOutput::~TFdOutput() {
  try {
    Flush();
  } catch (...) {
    // The reader has gone; nothing else can be told.
  }
}

void TFdOutput::Write(const char* data, size_t count) {
  if (count == 0) return;
  if (count >= kDirectBytes) {
    // A large piece is not copied: it leaves in one call together with what is held.
    started_ = true;
    WriteHeldAnd(data, count);
    return;
  }
  if (buffer_.size() + count > buffer_.capacity() && buffer_.capacity() < kBufferSize) {
    // A small answer is held in a page; a longer one grows the room once, to its full
    // size. Before anything has gone out a failure to get room is still answered; after,
    // the bytes leave without being held.
    const size_t room =
        buffer_.capacity() < kFirstBufferSize ? std::max(kFirstBufferSize, count) : kBufferSize;
    if (!started_) {
      buffer_.reserve(room);
    } else {
      try {
        buffer_.reserve(room);
      } catch (const std::bad_alloc&) {
      }
    }
  }
  if (buffer_.size() + count > buffer_.capacity()) {
    started_ = true;
    Flush();
    if (count > buffer_.capacity()) {
      WriteAll(data, count);
      return;
    }
  }
  buffer_.append(data, count);
  started_ = true;
}

void TFdOutput::WriteHeldAnd(const char* data, size_t count) {
  std::string held;
  held.swap(buffer_);
  std::string_view pieces[2] = {held, std::string_view(data, count)};
  int first = held.empty() ? 1 : 0;
  while (first < 2) {
    const long n = first == 0 ? WriteDescriptorPair(fd_, pieces[0], pieces[1])
                              : WriteDescriptor(fd_, pieces[1].data(), pieces[1].size());
    if (n < 0) {
      if (errno == EINTR) continue;
      throw EWriteError(std::string("Error writing to standard output: ") + std::strerror(errno));
    }
    size_t done = static_cast<size_t>(n);
    while (first < 2 && done >= pieces[first].size()) done -= pieces[first++].size();
    if (first < 2) pieces[first].remove_prefix(done);
  }
  held.clear();
  buffer_.swap(held);  // keep the capacity
}

void TFdOutput::Flush() {
  if (buffer_.empty()) return;
  std::string pending;
  pending.swap(buffer_);
  WriteAll(pending.data(), pending.size());
  pending.clear();
  buffer_.swap(pending);  // keep the capacity
}

void TFdOutput::WriteAll(const char* data, size_t count) {
  while (count > 0) {
    const long n = WriteDescriptor(fd_, data, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw EWriteError(std::string("Error writing to standard output: ") + std::strerror(errno));
    }
    data += n;
    count -= static_cast<size_t>(n);
  }
}

void TStringOutput::Write(const char* data, size_t count) {
  if (count == 0) return;
  started_ = true;
  text_.append(data, count);
  writeSizes_.push_back(count);
}

}  // namespace norvo
