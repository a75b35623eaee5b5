// TCGIRequest: a request built from CGI variables and the body on an input source.
#pragma once

#include "host/CGIEnvironment.h"
#include "host/CGIStreams.h"
#include "host/WebRequest.h"

namespace norvo {

class TCGIRequest : public TWebRequest {
public:
  // The body comes from `input`, which must outlive the request: nothing when the content
  // length is 0 or less (or missing); otherwise until that many bytes have arrived or the
  // input ends or fails. A short body is kept as it is. It is read when first asked for,
  // whole by Content(), or piece by piece through TakeContentSource().
  TCGIRequest(TCGIEnvironment environment, TInputSource& input);

  // The variable of the field, or the toggled "HTTP_" name when that is missing or empty.
  std::string GetStringVariable(TRequestField field) const override;
  std::string GetFieldByName(std::string_view name) const override;
  const std::string& Content() const override;
  std::string TakeContent() override;
  std::unique_ptr<TInputSource> TakeContentSource() override;
  void FinishContent() override;

  const TCGIEnvironment& Environment() const noexcept { return environment_; }

  // The body buffer is reserved up to this size before data arrives; beyond it the
  // reservation grows with the data, so a false content length cannot claim memory.
  static constexpr size_t kMaxInitialReserve = 64u * 1024 * 1024;

private:
  // Growth of the reservation once the body has filled it.
  static constexpr uint64_t kGrowth = 8;
  // Bytes made room for (and zero filled) before each read.
  static constexpr size_t kStep = 256u * 1024;

  class TBodySource;
  void ReadContent() const;
  // Reads up to `count` bytes of the body that are still to come; 0 at its end.
  size_t ReadBody(char* buffer, size_t count);

  TCGIEnvironment environment_;
  TInputSource& input_;
  // The body is read on first use; until then `remaining_` bytes may still come.
  mutable std::string content_;
  mutable bool contentRead_ = false;
  mutable uint64_t remaining_ = 0;
};

}  // namespace norvo
