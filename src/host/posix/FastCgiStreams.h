// The byte source and sink of one FastCGI request: the request's input and output
// streams of libfcgi in place of standard input and output.
#pragma once

#include <fcgiapp.h>

#include "host/CGIStreams.h"

namespace norvo {

// Reads the request body from the FastCGI input stream; 0 at its end or after an error
// (a web server that went away).
class TFcgxInput : public TInputSource {
public:
  explicit TFcgxInput(FCGX_Stream* stream) : stream_(stream) {}
  size_t Read(char* buffer, size_t count) override;

private:
  FCGX_Stream* stream_;
};

// Writes to a FastCGI output stream (the answer, or the request's error stream). The
// stream buffers by itself and sends the bytes in records.
class TFcgxOutput : public TOutputSink {
public:
  using TOutputSink::Write;
  explicit TFcgxOutput(FCGX_Stream* stream) : stream_(stream) {}
  void Write(const char* data, size_t count) override;
  // No Flush: what the stream holds goes out when the request is finished, in one write
  // with the end-of-request records; flushing before that would cost a write of its own.

private:
  FCGX_Stream* stream_;
};

}  // namespace norvo
