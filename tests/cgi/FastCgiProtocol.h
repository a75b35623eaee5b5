// The web server's side of the FastCGI protocol, as far as the tests need it: one
// responder request encoded as records, and the answer's records decoded as they arrive.
//
//   std::string bytes = EncodeFastCgiRequest(1, env, body, true);
//   FastCgiAnswerReader reader;  reader.Feed(data, n);  ...  reader.Ended()
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace norvo::cgitest {

enum FastCgiRecordType : uint8_t {
  kFcgiBeginRequest = 1,
  kFcgiAbortRequest = 2,
  kFcgiEndRequest = 3,
  kFcgiParams = 4,
  kFcgiStdin = 5,
  kFcgiStdout = 6,
  kFcgiStderr = 7,
};

namespace detail {

inline void AppendRecord(std::string& out, uint8_t type, uint16_t id, std::string_view content) {
  const char header[8] = {1,
                          static_cast<char>(type),
                          static_cast<char>(id >> 8),
                          static_cast<char>(id & 0xFF),
                          static_cast<char>(content.size() >> 8),
                          static_cast<char>(content.size() & 0xFF),
                          0,
                          0};
  out.append(header, 8);
  out.append(content);
}

// A stream's content in records of at most 65,535 bytes; an empty record ends it.
inline void AppendStream(std::string& out, uint8_t type, uint16_t id, std::string_view content,
                         bool end) {
  for (size_t at = 0; at < content.size(); at += 0xFFFF)
    AppendRecord(out, type, id, content.substr(at, 0xFFFF));
  if (end) AppendRecord(out, type, id, {});
}

inline void AppendLength(std::string& out, size_t length) {
  if (length < 128) {
    out.push_back(static_cast<char>(length));
  } else {
    out.push_back(static_cast<char>(0x80 | (length >> 24)));
    out.push_back(static_cast<char>(length >> 16));
    out.push_back(static_cast<char>(length >> 8));
    out.push_back(static_cast<char>(length));
  }
}

}  // namespace detail

// BEGIN_REQUEST (responder, connection closed after the answer), the variables as PARAMS,
// and the body as STDIN; `endInput` adds the empty record that ends the body.
inline std::string EncodeFastCgiRequest(uint16_t id,
                                        const std::vector<std::pair<std::string, std::string>>& env,
                                        std::string_view body, bool endInput) {
  std::string out;
  detail::AppendRecord(out, kFcgiBeginRequest, id, std::string_view("\0\1\0\0\0\0\0\0", 8));
  std::string params;
  for (const auto& [name, value] : env) {
    detail::AppendLength(params, name.size());
    detail::AppendLength(params, value.size());
    params += name;
    params += value;
  }
  detail::AppendStream(out, kFcgiParams, id, params, true);
  detail::AppendStream(out, kFcgiStdin, id, body, endInput);
  return out;
}

// The end of the body, when EncodeFastCgiRequest left it open.
inline std::string EncodeFastCgiEndOfInput(uint16_t id) {
  std::string out;
  detail::AppendRecord(out, kFcgiStdin, id, {});
  return out;
}

// Collects STDOUT and STDERR content until END_REQUEST; bytes may arrive in any pieces.
class FastCgiAnswerReader {
public:
  void Feed(const char* data, size_t size) {
    pending_.append(data, size);
    size_t at = 0;
    while (pending_.size() - at >= 8) {
      const auto* h = reinterpret_cast<const unsigned char*>(pending_.data() + at);
      const size_t length = (size_t{h[4]} << 8) | h[5];
      const size_t total = 8 + length + h[6];
      if (pending_.size() - at < total) break;
      const std::string_view content(pending_.data() + at + 8, length);
      if (h[0] != 1) malformed_ = true;
      switch (h[1]) {
        case kFcgiStdout: out_ += content; break;
        case kFcgiStderr: err_ += content; break;
        case kFcgiEndRequest:
          ended_ = true;
          if (length >= 5) protocolStatus_ = static_cast<unsigned char>(content[4]);
          break;
        default: malformed_ = true;
      }
      at += total;
    }
    pending_.erase(0, at);
  }

  bool Ended() const noexcept { return ended_; }
  bool Malformed() const noexcept { return malformed_ || (!ended_ && !pending_.empty()); }
  int ProtocolStatus() const noexcept { return protocolStatus_; }  // 0: request complete
  std::string& Out() noexcept { return out_; }
  std::string& Err() noexcept { return err_; }

private:
  std::string pending_, out_, err_;
  bool ended_ = false;
  bool malformed_ = false;
  int protocolStatus_ = -1;
};

}  // namespace norvo::cgitest
