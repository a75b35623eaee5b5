// Byte sources and sinks of the CGI exchange: standard input and output as raw file
// descriptors (no line-end translation), or strings for tests that need no process; and
// standard error, which the web server keeps in its error log.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace norvo {

// Where the request body comes from.
class TInputSource {
public:
  virtual ~TInputSource() = default;
  // Up to `count` bytes into `buffer`; 0 at the end of input or after a read error.
  virtual size_t Read(char* buffer, size_t count) = 0;
};

// Reads a file descriptor; retries interrupted reads, treats a failed read as the end.
class TFdInput : public TInputSource {
public:
  explicit TFdInput(int fd) : fd_(fd) {}
  size_t Read(char* buffer, size_t count) override;

private:
  int fd_;
};

// Reads from text held in memory.
class TStringInput : public TInputSource {
public:
  explicit TStringInput(std::string data) : data_(std::move(data)) {}
  size_t Read(char* buffer, size_t count) override;
  size_t ReadCalls() const noexcept { return readCalls_; }

private:
  std::string data_;
  size_t position_ = 0;
  size_t readCalls_ = 0;
};

// Where the response bytes go.
class TOutputSink {
public:
  virtual ~TOutputSink() = default;
  // Writes all bytes or throws EWriteError.
  virtual void Write(const char* data, size_t count) = 0;
  void Write(std::string_view text) { Write(text.data(), text.size()); }
  // Pushes buffered bytes out; throws EWriteError.
  virtual void Flush() {}
  // True once any byte has been handed to Write.
  bool Started() const noexcept { return started_; }

protected:
  bool started_ = false;
};

// Writes to a file descriptor. Small writes are gathered into one buffer so that a
// header block and a body, or many stream pieces, leave in few system calls; the bytes
// and their order are unchanged.
class TFdOutput : public TOutputSink {
public:
  using TOutputSink::Write;
  explicit TFdOutput(int fd) : fd_(fd) {}
  ~TFdOutput() override;  // flushes, ignoring failure
  TFdOutput(const TFdOutput&) = delete;
  TFdOutput& operator=(const TFdOutput&) = delete;

  void Write(const char* data, size_t count) override;
  void Flush() override;

private:
  void WriteAll(const char* data, size_t count);
  // Writes what the buffer holds, then `data`, with as few calls as the kernel allows.
  void WriteHeldAnd(const char* data, size_t count);

  static constexpr size_t kBufferSize = 64 * 1024;
  static constexpr size_t kFirstBufferSize = 4096 - 64;
  // Pieces from this size on are written from where they are instead of being copied.
  static constexpr size_t kDirectBytes = 16 * 1024;
  int fd_;
  std::string buffer_;
};

// Collects the bytes in memory and records the size of every Write call.
class TStringOutput : public TOutputSink {
public:
  using TOutputSink::Write;
  void Write(const char* data, size_t count) override;
  const std::string& Text() const noexcept { return text_; }
  const std::vector<size_t>& WriteSizes() const noexcept { return writeSizes_; }

private:
  std::string text_;
  std::vector<size_t> writeSizes_;
};

}  // namespace norvo
