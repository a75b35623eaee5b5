// Temporary and private files through CreateFileW.
#include "platform/TemporaryFiles.h"

#include <windows.h>

#include "platform/FullPath.h"
#include "platform/windows/SystemRandom.h"
#include "platform/windows/WideText.h"

namespace norvo {

namespace {
// Creates, reopens and removes files that other users of a folder should not share or redirect.
// New files are made with CREATE_NEW and share mode 0, so an existing name is an error and never
// an overwrite. OpenUnnamedFile picks its own names and retries on a clash up to this many times,
// while CreatePrivateFile leaves the name and the retry to its caller. Reading and removal convert
// the path through WidePath, which keeps ordinary lengths off the heap.
constexpr int kNameAttempts = 16;
}  // namespace

std::string SystemTemporaryDirectory() {
  wchar_t buffer[MAX_PATH + 2];
  const DWORD n = ::GetTempPathW(MAX_PATH + 1, buffer);
  // A result above the buffer size is the size needed, with nothing usable written.
  if (n == 0 || n > MAX_PATH + 1) return ".";
  // The loop below stops at three characters so that a drive root such as "C:\" keeps its
  // backslash.
  std::wstring dir(buffer, n);
  while (dir.size() > 3 && (dir.back() == L'\\' || dir.back() == L'/')) dir.pop_back();
  return Utf8Text(dir);
}

FileHandle OpenUnnamedFile(const std::string& directory) {
  // The "." for an empty directory also keeps dir.back() valid.
  std::wstring dir = WideText(directory.empty() ? std::string(".") : directory);
  if (dir.back() != L'\\' && dir.back() != L'/') dir += L'\\';
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    // Hidden from listings, and gone when the handle closes, whatever ends the process.
    FileHandle file(::CreateFileW((dir + L"norvo-spare-" + RandomNameSuffix()).c_str(),
                                  GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY |
                                      FILE_FLAG_DELETE_ON_CLOSE,
                                  nullptr));
    if (file.IsOpen()) return file;
    const DWORD error = ::GetLastError();
    // Another name helps only against a clash; a missing folder or denied access would fail the
    // same way each time.
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
  }
  return FileHandle();
}

FileHandle CreatePrivateFile(const std::string& path, bool& nameTaken) {
  FileHandle file(::CreateFileW(WideText(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  const DWORD error = file.IsOpen() ? 0 : ::GetLastError();
  // False on success too, since error is then 0; the caller tells the outcomes apart by whether
  // the file is open.
  nameTaken = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
  return file;
}

FileError OpenForReadingNoFollow(const std::string& path, FileHandle& out,
                                 std::uint64_t* regularSize) {
  if (!IsValidPathText(path)) return FileError::FromCode(ERROR_INVALID_NAME);
  // Without the heap: an attachment is read back while an answer is being sent.
  FileHandle file(::CreateFileW(WidePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file.IsOpen()) return FileError::FromErrno();
  // A null regularSize skips the regular-file check as well as the size.
  if (regularSize) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(file.Get(), &info)) return FileError::FromErrno();
    // FILE_FLAG_OPEN_REPARSE_POINT opened a link itself, not its target, so its attribute shows
    // here.
    if (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
      return FileError::FromCode(ERROR_ACCESS_DENIED);
    *regularSize = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  }
  // Reached only on success; every earlier return leaves out as it was.
  out = std::move(file);
  return {};
}

bool RemoveFile(const std::string& path) noexcept {
  try {
    // Also while memory has run out (a request failing half way): the file goes even then.
    return ::DeleteFileW(WidePath(path).c_str()) != 0;
  } catch (...) {
    // A path too long for the stack buffer may throw while being converted, which must not leave a
    // noexcept function.
    return false;
  }
}

}  // namespace norvo
