// TCGIRequest: a request built from CGI variables and the body on an input source.
#pragma once

#include "host/CGIEnvironment.h"
#include "host/CGIStreams.h"
#include "host/WebRequest.h"

namespace norvo {

class TCGIRequest : public TWebRequest {
public:
  // Reads the body from `input`: nothing when the content length is 0 or less (or
  // missing); otherwise until that many bytes have arrived or the input ends or fails.
  // A short body is kept as it is.
  TCGIRequest(TCGIEnvironment environment, TInputSource& input);

  // The variable of the field, or the toggled "HTTP_" name when that is missing or empty.
  std::string GetStringVariable(TRequestField field) const override;
  std::string GetFieldByName(std::string_view name) const override;
  const std::string& Content() const override { return content_; }
  std::string TakeContent() override { return std::move(content_); }

  const TCGIEnvironment& Environment() const noexcept { return environment_; }

  // The body buffer is reserved up to this size before data arrives; beyond it the
  // reservation grows with the data, so a false content length cannot claim memory.
  static constexpr size_t kMaxInitialReserve = 64u * 1024 * 1024;

private:
  // Growth of the reservation once the body has filled it.
  static constexpr uint64_t kGrowth = 8;
  // Bytes made room for (and zero filled) before each read.
  static constexpr size_t kStep = 256u * 1024;

  void ReadContent(TInputSource& input);

  TCGIEnvironment environment_;
  std::string content_;
};

}  // namespace norvo
