// Raw descriptor and in-memory implementations of the CGI byte source and sink.
#include "host/CGIStreams.h"

#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "platform/Exception.h"

namespace norvo {

size_t TFdInput::Read(char* buffer, size_t count) {
  if (count == 0) return 0;
  for (;;) {
    const ssize_t n = ::read(fd_, buffer, count);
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
  iovec pieces[2] = {{held.data(), held.size()}, {const_cast<char*>(data), count}};
  int first = held.empty() ? 1 : 0;
  while (first < 2) {
    const ssize_t n = ::writev(fd_, pieces + first, 2 - first);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw EWriteError(std::string("Error writing to standard output: ") + std::strerror(errno));
    }
    size_t done = static_cast<size_t>(n);
    while (first < 2 && done >= pieces[first].iov_len) done -= pieces[first++].iov_len;
    if (first < 2) {
      pieces[first].iov_base = static_cast<char*>(pieces[first].iov_base) + done;
      pieces[first].iov_len -= done;
    }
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
    const ssize_t n = ::write(fd_, data, count);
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
