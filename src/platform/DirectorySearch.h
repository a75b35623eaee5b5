// Directory search by wildcard pattern. On Windows it is FindFirstFileW/FindNextFileW with
// the file system's own attribute flags and name matching. On POSIX systems the flags are
// mapped from file types and permissions:
//   directory 16; system 4 for anything neither a regular file nor a directory (fifo,
//   socket, device, dangling symlink); hidden 2 for a name starting with "."; read-only 1
//   for a regular file without any write permission bit; archive 32 for other regular files.
// and symlinks are followed. "." and ".." are never delivered. Within a confinement
// (FileConfinement.h) the folder and every entry are reached beneath its root only. Entries
// come in the directory's own order.
#pragma once

#ifdef _WIN32
#include <memory>
#else
#include <dirent.h>
#include <sys/stat.h>
#endif

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/DosDateTime.h"

namespace norvo {

enum : uint32_t {
  faReadOnly = 0x01,
  faHidden = 0x02,
  faSysFile = 0x04,
  faVolumeID = 0x08,
  faDirectory = 0x10,
  faArchive = 0x20,
};

struct TSearchRec {
  std::string Name;        // no directory part
  uint64_t Size = 0;       // bytes
  uint32_t Attr = 0;       // fa* flags
  int64_t WriteTime = 0;   // last write, seconds since 1970-01-01 00:00 UTC
  // Last write as a DOS date-time: shifted to local time by the offset in force when the
  // search started (not the one at the file's date); the DOS range's first or last moment
  // for a time outside it.
  uint32_t Time = 0;
};

#ifndef _WIN32
// Flags of an entry of the given stat mode and name.
uint32_t FileAttributes(mode_t mode, std::string_view name) noexcept;
#endif

class DirectorySearch {
public:
  // Searches `pattern`: the text up to its last "/" or "\" names the directory (none: the
  // working directory), the rest is the name mask. Entries with hidden, system, volume or
  // directory flags are passed over unless `attrMask` includes those flags. A directory
  // that cannot be opened gives a search without entries.
  DirectorySearch(std::string_view pattern, uint32_t attrMask);
  ~DirectorySearch();
  DirectorySearch(const DirectorySearch&) = delete;
  DirectorySearch& operator=(const DirectorySearch&) = delete;

  // Fills `rec` with the next matching entry; false when there is none.
  bool Next(TSearchRec& rec);

private:
#ifdef _WIN32
  struct State;
  std::unique_ptr<State> state_;
#else
  struct DirCloser {
    void operator()(DIR* dir) const noexcept { closedir(dir); }
  };
  int StatEntry(int dirFd, const char* name, struct stat& st) const;

  std::unique_ptr<DIR, DirCloser> dir_;
  std::string folderPath_;  // confined: the folder's absolute path with a final "/"
  std::string mask_;
  uint32_t excluded_ = 0;
  long offset_ = 0;  // seconds east of UTC when the search started
  DosDateTimePacker packer_;
#endif
};

}  // namespace norvo
