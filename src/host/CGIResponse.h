// TCGIResponse: writes the response to the CGI output as a "Status:" line, the header
// block in its fixed order, the "Content:" line, an empty line and the body.
#pragma once

#include "host/CGIStreams.h"
#include "host/WebRequest.h"
#include "host/WebResponse.h"

namespace norvo {

class TCGIResponse : public TWebResponse {
public:
  // Stream bodies are read and written in pieces of at most this many bytes.
  static constexpr size_t kStreamPieceSize = 8192;

  // `request` decides whether a status line and headers are written (its protocol
  // version); both it and `output` must outlive the response.
  TCGIResponse(const TWebRequest& request, TOutputSink& output)
      : request_(request), output_(output) {}

  // "200 OK" unless a code greater than 0 with a non-empty reason is set.
  std::string StatusText() const;
  // The header block, each line ending in CR LF, closed by "Content:" and an empty line.
  std::string HeaderBlock() const;

  void SendResponse() override;

private:
  const TWebRequest& request_;
  TOutputSink& output_;
};

}  // namespace norvo
