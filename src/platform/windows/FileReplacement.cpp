// Replacement through a temporary file beside the target: flushed, then put in the
// target's place by ReplaceFileW, or by MoveFileExW for a new file.
#include "platform/FileReplacement.h"

#include <windows.h>

#include "platform/FileConfinement.h"
#include "platform/FullPath.h"
#include "platform/windows/Handles.h"
#include "platform/windows/SystemRandom.h"
#include "platform/windows/WideText.h"

namespace norvo {

namespace {

constexpr std::size_t kTempNameStemMax = 100;  // keeps the temporary name short enough
constexpr int kTempNameAttempts = 16;
// How often a new file's name may be taken under us before we call it busy.
constexpr int kClaimAttempts = 8;
// Existing targets that are not replaced, as CreateFile with CREATE_ALWAYS and normal
// attributes refuses them.
constexpr DWORD kRefusedAttributes = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY |
                                     FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
// Attributes of the content, not of the place: what the new content takes over.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

std::wstring FolderOf(const std::wstring& path) {
  const std::size_t sep = path.find_last_of(L"\\/");
  return sep == std::wstring::npos ? std::wstring() : path.substr(0, sep + 1);
}

// Marks the open file to be removed when its last handle closes, or keeps it again.
bool MarkForDeletion(HANDLE file, bool remove) noexcept {
  FILE_DISPOSITION_INFO info{};
  info.DeleteFile = remove ? TRUE : FALSE;
  return ::SetFileInformationByHandle(file, FileDispositionInfo, &info, sizeof info) != 0;
}

bool IsClaimed(DWORD error) noexcept {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
         error == ERROR_ACCESS_DENIED;
}

}  // namespace

FileReplacement::~FileReplacement() {
  if (!committed_) Discard();
  held_.Close();
  folder_.Close();
}

void FileReplacement::Discard() noexcept {
  temp_.Close();  // a file still marked for deletion goes now
  if (!tempPath_.empty()) {
    (void)::DeleteFileW(tempPath_.c_str());
    tempPath_.clear();
  }
}

FileError FileReplacement::CheckTarget() {
  const FileConfinement& confinement = CurrentConfinement();
  held_.Close();
  folder_.Close();
  // An existing file is held with no sharing until it is replaced; a link is followed, and
  // the file it leads to gets the new content.
  held_ = FileHandle(::CreateFileW(target_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (held_.IsOpen()) {
    if (!confinement.HoldsBeneath(held_.Get())) return FileError::FromCode(ERROR_ACCESS_DENIED);
    const DWORD attributes = AttributesOf(held_.Get());
    if (attributes == INVALID_FILE_ATTRIBUTES) return FileError::FromErrno();
    if (attributes & kRefusedAttributes) return FileError::FromCode(ERROR_ACCESS_DENIED);
    std::wstring real = FinalPathOf(held_.Get());
    if (real.empty()) return FileError::FromErrno();
    target_ = std::move(real);
    return {};
  }
  const DWORD error = ::GetLastError();
  if (error != ERROR_FILE_NOT_FOUND) return FileError::FromCode(static_cast<int>(error));
  // A name that is there but leads nowhere (a dangling link) is not replaced.
  if (::GetFileAttributesW(target_.c_str()) != INVALID_FILE_ATTRIBUTES)
    return FileError::FromCode(ERROR_ACCESS_DENIED);
  // A new file: its folder is held so that it stays the folder checked.
  const std::wstring folder = FolderOf(target_);
  const std::wstring name = target_.substr(folder.size());
  if (folder.empty() || name.empty()) return FileError::FromCode(ERROR_PATH_NOT_FOUND);
  folder_ = OpenFolder(folder);
  if (!folder_.IsOpen()) {
    const DWORD folderError = ::GetLastError();
    return FileError::FromCode(
        static_cast<int>(folderError == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : folderError));
  }
  if (!confinement.HoldsBeneath(folder_.Get())) return FileError::FromCode(ERROR_ACCESS_DENIED);
  std::wstring real = FinalPathOf(folder_.Get());
  if (real.empty()) return FileError::FromErrno();
  if (real.back() != L'\\') real += L'\\';
  target_ = real + name;
  return {};
}

FileError FileReplacement::CreateTemporary() {
  const std::wstring folder = FolderOf(target_);
  const std::wstring stem = target_.substr(folder.size(), kTempNameStemMax);
  for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
    std::wstring candidate = folder + L"." + stem + L"." + RandomNameSuffix();
    // Hidden, so no listing shows it, and marked for deletion while it is written, so
    // that nothing stays behind whatever ends the process.
    temp_ = FileHandle(::CreateFileW(candidate.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0,
                                     nullptr, CREATE_NEW,
                                     FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED,
                                     nullptr));
    if (temp_.IsOpen()) {
      tempPath_ = std::move(candidate);
      marked_ = MarkForDeletion(temp_.Get(), true);
      return {};
    }
    const DWORD error = ::GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
      return FileError::FromCode(static_cast<int>(error));
  }
  return FileError::FromCode(ERROR_FILE_EXISTS);
}

FileError FileReplacement::Begin(const std::string& path) {
  const FileConfinement& confinement = CurrentConfinement();
  if (FileError error = confinement.Availability(); error.Failed()) return error;
  if (confinement.ReadOnly()) return FileError::FromCode(ERROR_ACCESS_DENIED);
  if (path.empty()) return FileError::FromCode(ERROR_PATH_NOT_FOUND);
  if (!IsValidPathText(path)) return FileError::FromCode(ERROR_INVALID_NAME);
  if (!confinement.NamesBeneath(path)) return FileError::FromCode(ERROR_ACCESS_DENIED);
  target_ = WideText(path);
  if (FileError error = CheckTarget(); error.Failed()) return error;
  return CreateTemporary();
}

bool FileReplacement::Write(const void* data, std::size_t count) noexcept {
  return temp_.WriteAll(data, count);
}

// The new content's attributes (those of the old file, or a new file's archive flag), and
// no deletion when its handle closes.
bool FileReplacement::KeepTemporary() noexcept {
  DWORD attributes = FILE_ATTRIBUTE_ARCHIVE;
  if (held_.IsOpen()) {
    const DWORD old = AttributesOf(held_.Get());
    if (old != INVALID_FILE_ATTRIBUTES) attributes = (old & kKeptAttributes) | FILE_ATTRIBUTE_ARCHIVE;
  }
  FILE_BASIC_INFO basic{};  // zero times: unchanged
  basic.FileAttributes = attributes;
  if (!::SetFileInformationByHandle(temp_.Get(), FileBasicInfo, &basic, sizeof basic)) return false;
  if (marked_ && !MarkForDeletion(temp_.Get(), false)) return false;
  marked_ = false;
  return true;
}

bool FileReplacement::Replace(FileError& claim) {
  // The hold ends only for the replacement itself: ReplaceFileW opens the file.
  held_.Close();
  if (::ReplaceFileW(target_.c_str(), tempPath_.c_str(), nullptr,
                     REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS, nullptr, nullptr))
    return true;
  DWORD error = ::GetLastError();
  // Where the file system cannot replace, a rename over the file does the same in one step.
  if (!IsClaimed(error) &&
      ::MoveFileExW(tempPath_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return true;
  if (!IsClaimed(error)) error = ::GetLastError();
  // Another process opened the file in the moment between.
  if (IsClaimed(error)) claim = FileError::FromCode(static_cast<int>(error));
  ::SetLastError(error);
  return false;
}

bool FileReplacement::Commit(FileError& claim) {
  claim = {};
  if (!temp_.IsOpen()) {
    ::SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  // The data must be on disk before the name points to it, or a crash could leave an
  // empty file where the old content was.
  if (!::FlushFileBuffers(temp_.Get()) || !KeepTemporary()) return false;
  temp_.Close();
  for (int attempt = 0; !held_.IsOpen(); ++attempt) {
    // A new file gets its name only while nobody else has created it.
    if (::MoveFileExW(tempPath_.c_str(), target_.c_str(), MOVEFILE_WRITE_THROUGH)) {
      committed_ = true;
      return true;
    }
    const DWORD error = ::GetLastError();
    if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) return false;
    if (attempt == kClaimAttempts) {
      claim = FileError::FromCode(ERROR_SHARING_VIOLATION);
      return false;
    }
    // Created by another process since Begin: taken and checked like an existing target.
    if (claim = CheckTarget(); claim.Failed()) return false;
  }
  if (!Replace(claim)) return false;
  committed_ = true;
  return true;
}

}  // namespace norvo
