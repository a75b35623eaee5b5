// Where the file operations of one request may reach: anywhere the process may (the
// default), or only inside one root folder. The system does the confining, never a
// comparison of the text sent: on Linux every path is opened by the kernel relative to
// the open root folder with openat2(RESOLVE_BENEATH), so "..", symbolic links (absolute,
// or relative ones that climb out) and /proc's magic links cannot lead out, whatever
// happens to the folders meanwhile. On Windows a path must name a place inside the root
// by its text (so nothing outside is touched), and every file and folder is opened first
// and then kept only if the system's final path of the open handle (GetFinalPathNameByHandleW,
// which resolves junctions and symbolic links) lies inside the root's; the folders held
// open cannot be renamed meanwhile. Also whether files may be written.
//
// The confinement is set per request, for the thread that serves it:
//   ConfinementScope scope(FileConfinement::Beneath("/srv/files"));
//   ... ExpandFileName, OpenLocked, FileReplacement and DirectorySearch obey it ...
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/ErrorText.h"
#include "platform/FileHandle.h"

#ifndef _WIN32
struct stat;
#endif

namespace norvo {

class FileConfinement {
public:
  // Not confined, writable.
  FileConfinement() = default;

  // Confined to the folder `root` (made absolute against the working directory; a
  // symbolic link to a folder is followed once, here). When it cannot be opened as a
  // folder, every file operation fails with FileError::RootUnavailable().
  static FileConfinement Beneath(std::string_view root);
  // Every file operation fails with FileError::RootUnavailable(): for settings that
  // could not be read, so that nothing falls back to the whole file system.
  static FileConfinement Unusable();

  bool Confined() const noexcept { return confined_; }
  bool ReadOnly() const noexcept { return readOnly_; }
  void SetReadOnly(bool readOnly) noexcept { readOnly_ = readOnly; }
  // RootUnavailable() when the root cannot be used, else no failure.
  FileError Availability() const noexcept;

  // The root as configured, absolute, without a trailing separator ("/" for the root of
  // the file system); the base of relative paths while confined.
  const std::string& RootText() const noexcept { return rootText_; }

  // The part of the absolute, already resolved `path` below the root, "." for the root
  // itself; false when it lies outside. Both the root as configured and its real path
  // are accepted as the start (on Windows without regard to letter case).
  bool RelativeToRoot(std::string_view path, std::string& relative) const;

#ifdef _WIN32
  // Whether the absolute `path` lies inside the root by its text; always when not
  // confined. Checked before anything is opened, so that a path outside is refused
  // without touching what is there, nor telling whether it exists.
  bool NamesBeneath(std::string_view path) const;
  // Whether the open file or folder `handle` (a HANDLE) lies inside the root by its final
  // path; always when not confined.
  bool HoldsBeneath(void* handle) const;
#else
  // open(2) of an absolute path: unconfined as is; confined, beneath the root, with
  // EACCES for a path that lies or leads outside it. O_CLOEXEC is added.
  int Open(const std::string& path, int flags, unsigned mode = 0) const;
  // stat(2) of an absolute path, following symbolic links, under the same rules.
  int Stat(const std::string& path, struct stat& st) const;

  // A path split for the calls that act on a name itself without following it (lstat,
  // link, rename, unlink): unconfined, the path against AT_FDCWD; confined, its last
  // component inside its folder, opened beneath the root.
  struct NameAt {
    FileHandle folder;
    std::string name;
    int Dir() const noexcept;
  };
  int Locate(const std::string& path, NameAt& out) const;
#endif

private:
#ifndef _WIN32
  int OpenBeneath(const std::string& path, int flags, unsigned mode) const;
#endif

  bool confined_ = false;
  bool readOnly_ = false;
  bool unusable_ = false;
  std::shared_ptr<FileHandle> root_;  // open folder; shared by copies
  std::string rootText_;
  std::string rootReal_;
};

// The confinement of the request this thread serves; unconfined and writable unless a
// ConfinementScope is active.
const FileConfinement& CurrentConfinement() noexcept;

// Makes `confinement` the current one until the scope ends; scopes nest.
class ConfinementScope {
public:
  explicit ConfinementScope(FileConfinement confinement);
  ~ConfinementScope();
  ConfinementScope(const ConfinementScope&) = delete;
  ConfinementScope& operator=(const ConfinementScope&) = delete;

private:
  FileConfinement confinement_;
  const FileConfinement* previous_;
};

}  // namespace norvo
