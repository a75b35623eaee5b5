// Replace-by-rename with a lock on the old file.
#include "platform/FileReplacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <memory>

#include "platform/FileConfinement.h"
#include "platform/FullPath.h"
#include "platform/posix/LockedOpen.h"

namespace norvo {

namespace {

constexpr mode_t kAnyWrite = S_IWUSR | S_IWGRP | S_IWOTH;
constexpr std::size_t kTempNameStemMax = 200;  // keeps the temporary name under NAME_MAX
constexpr int kTempNameAttempts = 16;
// How often a new file's name may be taken and freed again under us before we call it busy.
constexpr int kClaimAttempts = 8;
// New content is handed to the disk in steps of this size as it is written.
constexpr std::uint64_t kWritebackStep = 8 << 20;

bool IsHiddenName(std::string_view name) noexcept { return !name.empty() && name.front() == '.'; }

// Twelve characters from the kernel's random source, so the name cannot be guessed.
std::string RandomSuffix() {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  unsigned char bytes[12];
  if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
    // Still unique enough: O_EXCL catches a collision and we try another name.
    static unsigned counter = 0;
    uint64_t seed = static_cast<uint64_t>(::getpid()) * 0x9E3779B97F4A7C15ull ^
                    static_cast<uint64_t>(std::time(nullptr)) ^ ++counter;
    for (unsigned char& b : bytes) {
      seed = seed * 6364136223846793005ull + 1442695040888963407ull;
      b = static_cast<unsigned char>(seed >> 56);
    }
  }
  std::string suffix;
  for (unsigned char b : bytes) suffix += kDigits[b & 63];
  return suffix;
}

// lstat(2) within the current confinement.
int LinkStat(const std::string& path, struct stat& st) {
  FileConfinement::NameAt at;
  if (CurrentConfinement().Locate(path, at) != 0) return -1;
  return ::fstatat(at.Dir(), at.name.c_str(), &st, AT_SYMLINK_NOFOLLOW);
}

// The file a symbolic link at `path` leads to, held open as `file`; confined, only one
// inside the root.
FileError LinkDestination(const std::string& path, const FileHandle& file, std::string& destination) {
  const FileConfinement& confinement = CurrentConfinement();
  if (!confinement.Confined()) {
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    if (!real) return FileError::FromErrno();
    destination = real.get();
    return {};
  }
  // The path of the file the kernel opened beneath the root.
  std::string self = "/proc/self/fd/" + std::to_string(file.Get());
  std::string real(PATH_MAX, '\0');
  const ssize_t n = ::readlink(self.c_str(), real.data(), real.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= real.size()) return FileError::FromCode(n < 0 ? errno : ENAMETOOLONG);
  real.resize(static_cast<std::size_t>(n));
  std::string relative;
  if (!confinement.RelativeToRoot(real, relative)) return FileError::FromCode(EACCES);
  destination = std::move(real);
  return {};
}

}  // namespace

FileReplacement::~FileReplacement() {
  if (temp_.IsOpen() && !committed_ && !tempPath_.empty()) ::unlinkat(TempDir(), tempPath_.c_str(), 0);
  removal_.Disarm();
  temp_.Close();
  UnlockAndClose(target_);
}

FileError FileReplacement::CheckTarget(const std::string& path) {
  std::string_view name = std::string_view(path).substr(LastPathSeparator(path) + 1);
  struct stat st;
  int found = StatRefreshing(path, st);
  if (found != 0 && errno == ENOENT && LinkStat(path, st) == 0) {
    if (S_ISLNK(st.st_mode)) return FileError::FromCode(EACCES);  // dangling link
    // The name came back between the two calls: another process replaced the file.
    found = StatRefreshing(path, st);
  }
  if (found != 0) {
    if (errno != ENOENT) return FileError::FromErrno();
    if (name.empty()) return FileError::FromCode(EISDIR);             // "dir/"
    destination_ = path;
    return LocateDestination();
  }

  // Refuse before opening: opening a device or fifo for writing can have effects.
  if (S_ISDIR(st.st_mode)) return FileError::FromCode(EISDIR);
  if (!S_ISREG(st.st_mode) || IsHiddenName(name)) return FileError::FromCode(EACCES);
  // Decide on the file we hold, which may differ from the one checked above.
  if (FileError error = OpenLocked(path, O_RDWR | O_NONBLOCK | O_NOCTTY, target_, &targetStat_);
      error.Failed())
    return error;
  if (S_ISDIR(targetStat_.st_mode)) return FileError::FromCode(EISDIR);
  if (!S_ISREG(targetStat_.st_mode) || (targetStat_.st_mode & kAnyWrite) == 0)
    return FileError::FromCode(EACCES);

  // Through a symlink the file it points to gets the new content, not the link.
  if (LinkStat(path, st) == 0 && S_ISLNK(st.st_mode)) {
    if (FileError error = LinkDestination(path, target_, destination_); error.Failed()) return error;
  } else {
    destination_ = path;
  }
  return LocateDestination();
}

FileError FileReplacement::LocateDestination() {
  if (CurrentConfinement().Locate(destination_, destinationAt_) != 0) return FileError::FromErrno();
  return {};
}

int FileReplacement::TempDir() const noexcept { return tempFolder_.IsOpen() ? tempFolder_.Get() : AT_FDCWD; }

FileError FileReplacement::CreateTemporary() {
  std::size_t sep = LastPathSeparator(destination_);
  tempDir_ = destination_.substr(0, sep + 1);
  tempStem_ = destination_.substr(sep + 1, kTempNameStemMax);
  // Confined, the temporary file is made in the destination's folder as opened beneath
  // the root, and named relative to it.
  if (destinationAt_.folder.IsOpen()) {
    tempFolder_ = FileHandle(::fcntl(destinationAt_.folder.Get(), F_DUPFD_CLOEXEC, 0));
    if (!tempFolder_.IsOpen()) return FileError::FromErrno();
    tempDir_.clear();
  }
  // A new file is created with its final permissions, so umask and default ACLs apply; a
  // replacement stays private until Commit gives it the target's bits.
  mode_t mode = target_.IsOpen() ? S_IRUSR | S_IWUSR : 0666;

  // Unnamed, when the file system can link it in later through /proc.
  if (::access("/proc/self/fd", X_OK) == 0) {
    std::string dir = tempDir_.empty() ? std::string(".") : tempDir_;
    temp_ = FileHandle(::openat(TempDir(), dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode));
    if (temp_.IsOpen()) return {};
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return FileError::FromErrno();
  }

  for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
    // A leading dot keeps the file out of listings while it is written.
    std::string candidate = tempDir_ + "." + tempStem_ + "." + RandomSuffix();
    temp_ = FileHandle(::openat(TempDir(), candidate.c_str(),
                                O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, mode));
    if (temp_.IsOpen()) {
      tempPath_ = std::move(candidate);
      removal_.Arm(TempDir(), tempPath_);
      return {};
    }
    if (errno != EEXIST) return FileError::FromErrno();
  }
  return FileError::FromCode(EEXIST);
}

// Gives the unnamed temporary file the name `name` in folder `dir`; fails with EEXIST
// when it is taken.
bool FileReplacement::NameTemporary(int dir, const std::string& name) {
  std::string self = "/proc/self/fd/" + std::to_string(temp_.Get());
  return ::linkat(AT_FDCWD, self.c_str(), dir, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

// A hidden name beside the target, for the rename over it.
bool FileReplacement::NameTemporaryBesideTarget() {
  if (!tempPath_.empty()) return true;
  for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
    std::string candidate = tempDir_ + "." + tempStem_ + "." + RandomSuffix();
    if (NameTemporary(TempDir(), candidate)) {
      tempPath_ = std::move(candidate);
      removal_.Arm(TempDir(), tempPath_);
      return true;
    }
    if (errno != EEXIST) return false;
  }
  errno = EEXIST;
  return false;
}

// Gives a new file its name only while the name is still free: EEXIST otherwise, and
// EINVAL/ENOSYS when the file system cannot tell.
bool FileReplacement::PlaceNewFile() {
  if (tempPath_.empty()) return NameTemporary(destinationAt_.Dir(), destinationAt_.name);
  return ::renameat2(TempDir(), tempPath_.c_str(), destinationAt_.Dir(), destinationAt_.name.c_str(),
                     RENAME_NOREPLACE) == 0;
}

FileError FileReplacement::Begin(const std::string& path) {
  const FileConfinement& confinement = CurrentConfinement();
  if (FileError error = confinement.Availability(); error.Failed()) return error;
  if (confinement.ReadOnly()) return FileError::FromCode(EACCES);
  if (path.empty()) return FileError::FromCode(ENOENT);
  if (!IsValidPathText(path)) return FileError::FromCode(EINVAL);
  path_ = path;
  if (FileError error = CheckTarget(path); error.Failed()) return error;
  return CreateTemporary();
}

bool FileReplacement::Write(const void* data, std::size_t count) noexcept {
  if (!temp_.WriteAll(data, count)) return false;
  written_ += count;
  // The disk starts on what is written while more arrives: otherwise the kernel holds it
  // all back (far below its dirty limits) and Commit's flush writes the whole file at once.
  if (written_ - writebackFrom_ >= kWritebackStep) {
    (void)::sync_file_range(temp_.Get(), static_cast<off_t>(writebackFrom_),
                            static_cast<off_t>(written_ - writebackFrom_), SYNC_FILE_RANGE_WRITE);
    writebackFrom_ = written_;
  }
  return true;
}

bool FileReplacement::ApplyTargetAttributes() noexcept {
  // Owner first: a change of owner clears set-id bits, which we do not copy anyway.
  struct stat temp;
  if (::fstat(temp_.Get(), &temp) != 0) return false;
  if (temp.st_uid != targetStat_.st_uid || temp.st_gid != targetStat_.st_gid) {
    if (::fchown(temp_.Get(), targetStat_.st_uid, targetStat_.st_gid) != 0)
      (void)::fchown(temp_.Get(), static_cast<uid_t>(-1), targetStat_.st_gid);
  }
  return ::fchmod(temp_.Get(), targetStat_.st_mode & 0777) == 0;
}

bool FileReplacement::Committed() noexcept {
  committed_ = true;
  removal_.Disarm();
  temp_.Close();
  return true;
}

bool FileReplacement::Commit(FileError& claim) {
  claim = {};
  // The data must be on disk before the name points to it, or a crash could leave an
  // empty file where the old content was.
  if (::fdatasync(temp_.Get()) != 0 && errno != EINVAL) return false;
  // A new file: one that another process created since Begin is taken like an existing
  // target before it is replaced, so the name is never taken from under a holder.
  for (int attempt = 0; !target_.IsOpen(); ++attempt) {
    if (attempt == kClaimAttempts) {
      claim = FileError::InUse();
      return false;
    }
    if (PlaceNewFile()) return Committed();
    if (errno == EINVAL || errno == ENOSYS) break;  // the file system cannot tell: replace
    if (errno != EEXIST) return false;
    // Made on another machine, the file may still look missing here until its name is read.
    (void)RefreshName(path_);
    if (claim = CheckTarget(path_); claim.Failed()) return false;
  }
  if (target_.IsOpen() && !ApplyTargetAttributes()) return false;
  if (!NameTemporaryBesideTarget()) return false;
  if (::renameat(TempDir(), tempPath_.c_str(), destinationAt_.Dir(), destinationAt_.name.c_str()) != 0)
    return false;
  return Committed();
}

}  // namespace norvo
