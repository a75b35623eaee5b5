// What the end-to-end tests send and compare: SOAP calls of the service, the headers
// that bind them by action, test bytes and whole files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>

#include "e2e/HttpClient.h"

namespace norvo::e2e {

// An envelope calling `operation` of INorvoTransfer with the argument elements `arguments`.
inline std::string Call(std::string_view operation, std::string_view arguments) {
  return std::string(
             "<?xml version=\"1.0\"?><SOAP-ENV:Envelope "
             "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
             "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
             "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><SOAP-ENV:Body><NS1:") +
         std::string(operation) + " xmlns:NS1=\"urn:NorvoTransferIntf-INorvoTransfer\">" + std::string(arguments) +
         "</NS1:" + std::string(operation) + "></SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

inline HttpHeaders ActionFor(std::string_view operation) {
  return {{"SOAPAction", "\"urn:NorvoTransferIntf-INorvoTransfer#" + std::string(operation) + "\""},
          {"Content-Type", "text/xml"}};
}

// Bytes that differ from position to position and cover every value; another seed, other bytes.
inline std::string PatternBytes(size_t size, unsigned seed = 0) {
  std::string bytes(size, '\0');
  uint32_t x = 2463534242u ^ seed;
  for (char& b : bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = char(x);
  }
  return bytes;
}

inline std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The names in a folder: what a test expects to be there, and nothing left behind.
inline std::set<std::string> Names(const std::filesystem::path& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    names.insert(e.path().filename().string());
  return names;
}

}  // namespace norvo::e2e
