// Directory search over opendir/readdir: the mask is tested on the name first, so only
// matching entries cost a stat.
#include "platform/DirectorySearch.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "platform/FileConfinement.h"
#include "platform/FullPath.h"
#include "platform/TimeZone.h"
#include "platform/Wildcard.h"

namespace norvo {

uint32_t FileAttributes(mode_t mode, std::string_view name) noexcept {
  uint32_t attr = 0;
  if (S_ISDIR(mode)) {
    attr = faDirectory;
  } else if (S_ISREG(mode)) {
    attr = (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) ? faArchive : faReadOnly;
  } else {
    attr = faSysFile;
  }
  if (!name.empty() && name.front() == '.') attr |= faHidden;
  return attr;
}

DirectorySearch::DirectorySearch(std::string_view pattern, uint32_t attrMask)
    : excluded_(~attrMask & (faHidden | faSysFile | faVolumeID | faDirectory)),
      // Every entry is shifted by the offset in force now, not the one at its own date.
      offset_(LocalUtcOffsetSecondsNow()) {
  if (!IsValidPathText(pattern)) return;
  std::size_t sep = LastPathSeparator(pattern);
  std::string dir = sep == std::string_view::npos ? std::string(".")
                                                  : ExpandFileName(pattern.substr(0, sep + 1));
  mask_ = pattern.substr(sep == std::string_view::npos ? 0 : sep + 1);
  const FileConfinement& confinement = CurrentConfinement();
  if (!confinement.Confined()) {
    dir_.reset(opendir(dir.c_str()));
    return;
  }
  // Confined: the folder opened beneath the root, and each entry looked at there too, so
  // that a link out of the root shows as a dangling one.
  if (sep == std::string_view::npos) dir = confinement.RootText();
  FileHandle folder(confinement.Open(dir, O_RDONLY | O_DIRECTORY));
  if (!folder.IsOpen()) return;
  dir_.reset(fdopendir(folder.Get()));
  if (dir_) {
    folder.Release();
    folderPath_ = dir;
    if (folderPath_.empty() || folderPath_.back() != '/') folderPath_ += '/';
  }
}

DirectorySearch::~DirectorySearch() = default;

int DirectorySearch::StatEntry(int dirFd, const char* name, struct stat& st) const {
  if (folderPath_.empty()) return fstatat(dirFd, name, &st, 0);
  // Confined: an entry that is no link is looked at where it is, in the folder opened
  // beneath the root; only a link is followed, and beneath the root only.
  if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return -1;
  if (!S_ISLNK(st.st_mode)) return 0;
  return CurrentConfinement().Stat(folderPath_ + name, st);
}

bool DirectorySearch::Next(TSearchRec& rec) {
  if (!dir_) return false;
  int dirFd = dirfd(dir_.get());
  while (const dirent* entry = readdir(dir_.get())) {
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (!MatchesMask(name, mask_)) continue;

    struct stat st;
    if (StatEntry(dirFd, entry->d_name, st) != 0) {
      // A dangling or looping link shows as the link itself, a system entry; one that
      // vanished since readdir does not show.
      if (fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    }
    uint32_t attr = FileAttributes(st.st_mode, name);
    if (attr & excluded_) continue;

    rec.Name.assign(name);
    rec.Size = static_cast<uint64_t>(st.st_size);
    rec.Attr = attr;
    rec.WriteTime = st.st_mtim.tv_sec;
    rec.Time = packer_.Pack(rec.WriteTime + offset_);
    return true;
  }
  dir_.reset();
  return false;
}

}  // namespace norvo
