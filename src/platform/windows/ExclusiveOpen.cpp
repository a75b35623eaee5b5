// Exclusive open for reading: CreateFileW with share mode 0.
#include "platform/ExclusiveOpen.h"

#include <windows.h>

#include "platform/FileConfinement.h"
#include "platform/FullPath.h"
#include "platform/windows/WideText.h"

namespace norvo {

FileError OpenExclusiveForRead(const std::string& path, FileHandle& out,
                               std::optional<std::uint64_t>* size) {
  if (!IsValidPathText(path)) return FileError::FromCode(ERROR_INVALID_NAME);
  const FileConfinement& confinement = CurrentConfinement();
  if (FileError error = confinement.Availability(); error.Failed()) return error;
  if (!confinement.NamesBeneath(path)) return FileError::FromCode(ERROR_ACCESS_DENIED);
  // No sharing: while it is open, no other handle to the file can be opened, and the open
  // fails while another is open. A folder cannot be opened this way (access denied).
  FileHandle file(::CreateFileW(WideText(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file.IsOpen()) return FileError::FromErrno();
  if (!confinement.HoldsBeneath(file.Get())) return FileError::FromCode(ERROR_ACCESS_DENIED);
  if (size) {
    LARGE_INTEGER bytes{};
    if (::GetFileSizeEx(file.Get(), &bytes))
      *size = static_cast<std::uint64_t>(bytes.QuadPart);
    else
      *size = std::nullopt;
  }
  out = std::move(file);
  return {};
}

}  // namespace norvo
