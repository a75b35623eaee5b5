// Helpers of the Windows-only tests: the system's own error texts (never hard-coded: wine's
// differ from Windows'), files held open by this process with a chosen share mode, the
// SOAP calls of the transfer interface, and a folder's names.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <set>
#include <string>

#include "soapcgi/soapcgi_fixture.h"

namespace norvo::wintest {

using namespace norvo::soapcgi;

inline std::string Utf8(const std::wstring& wide) {
  if (wide.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), n, nullptr, nullptr);
  return text;
}

inline std::wstring Wide(const std::string& text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end())).wstring();
}

// FormatMessage's text for a system error code, its trailing period and line break removed
// as the service's messages show it.
inline std::string SystemText(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER |
                                     FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text(buffer ? buffer : L"", n);
  LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' || text.back() == L'.'))
    text.pop_back();
  return Utf8(text);
}

// A file this process keeps open with the given share mode, as another program would.
class HeldFile {
public:
  HeldFile(const std::string& path, DWORD share, DWORD access = GENERIC_READ)
      : handle_(CreateFileW(Wide(path).c_str(), access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  ~HeldFile() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;
  bool Held() const { return handle_ != INVALID_HANDLE_VALUE; }

private:
  HANDLE handle_;
};

inline std::string Base64(std::string_view bytes) {
  static const char* const digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8 | (unsigned char)bytes[i + 2];
    out += {digits[v >> 18], digits[(v >> 12) & 63], digits[(v >> 6) & 63], digits[v & 63]};
  }
  if (i + 1 == bytes.size()) {
    const unsigned v = (unsigned char)bytes[i] << 16;
    out += {digits[v >> 18], digits[(v >> 12) & 63], '=', '='};
  } else if (i + 2 == bytes.size()) {
    const unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8;
    out += {digits[v >> 18], digits[(v >> 12) & 63], digits[(v >> 6) & 63], '='};
  }
  return out;
}

inline SoapCall TransferCall(const std::string& operation, const std::string& params) {
  SoapCall call;
  call.action = std::string("\"") + kTransferAction + "#" + operation + "\"";
  call.body = Envelope(Operation(operation, params));
  return call;
}

inline SoapCall DownloadCall(const std::string& arq) {
  return TransferCall("Download", "<Arq xsi:type=\"xsd:string\">" + arq + "</Arq>");
}

inline SoapCall UploadCall(const std::string& arq, std::string_view data) {
  return TransferCall("Upload", "<Arq xsi:type=\"xsd:string\">" + arq +
                                    "</Arq><Data xsi:type=\"xsd:base64Binary\">" + Base64(data) + "</Data>");
}

inline SoapCall ListCall(const std::string& folder) {
  return TransferCall("AvailableFiles", "<Folder xsi:type=\"xsd:string\">" + folder + "</Folder>");
}

// The fault text of an answer, or empty when it is no fault.
inline std::string FaultText(const CgiAnswer& a) {
  auto doc = ParseXml(a.body);
  return doc ? TextOf(Find(*doc->DocumentElement(), "faultstring")) : std::string();
}

// The Download answer's bytes (its base64 text decoded), for comparisons.
inline std::string ReturnText(const CgiAnswer& a) {
  auto doc = ParseXml(a.body);
  return doc ? TextOf(Find(*doc->DocumentElement(), "return")) : std::string();
}

inline std::set<std::string> FolderNames(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(Wide(folder))) {
    const std::u8string name = entry.path().filename().u8string();
    names.emplace(name.begin(), name.end());
  }
  return names;
}

}  // namespace norvo::wintest
