// Directory search over FindFirstFileW/FindNextFileW: the file system's own name matching,
// attribute flags and order; last-write times through FileTimeToLocalFileTime and
// FileTimeToDosDateTime, so the local offset in force at the moment of the listing applies.
#include "platform/DirectorySearch.h"

#include <windows.h>

#include "platform/FileConfinement.h"
#include "platform/FullPath.h"
#include "platform/windows/Handles.h"
#include "platform/windows/WideText.h"

namespace norvo {

namespace {

constexpr uint32_t kFirstDosTime = (1u << 21) | (1u << 16);  // 1980-01-01 00:00:00
constexpr uint32_t kLastDosTime =                             // 2107-12-31 23:59:58
    (127u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29u;
// 100-nanosecond intervals from 1601-01-01 to 1970-01-01 and to 1980-01-01.
constexpr unsigned long long kUnixEpochFileTime = 116444736000000000ULL;
constexpr unsigned long long kFirstDosFileTime = 119600064000000000ULL;

unsigned long long FileTimeValue(const FILETIME& t) noexcept {
  return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

uint32_t DosTime(const FILETIME& utc) noexcept {
  FILETIME local;
  WORD date = 0, time = 0;
  if (::FileTimeToLocalFileTime(&utc, &local) && ::FileTimeToDosDateTime(&local, &date, &time))
    return (static_cast<uint32_t>(date) << 16) | time;
  // Outside what a DOS date-time holds: its first or last moment.
  return FileTimeValue(utc) < kFirstDosFileTime ? kFirstDosTime : kLastDosTime;
}

}  // namespace

struct DirectorySearch::State {
  HANDLE find = INVALID_HANDLE_VALUE;
  WIN32_FIND_DATAW data{};
  bool pending = false;  // `data` holds an entry not yet delivered
  FileHandle folder;     // confined: the folder searched, held so it stays the one checked
  uint32_t excluded = 0;

  ~State() {
    if (find != INVALID_HANDLE_VALUE) ::FindClose(find);
  }
};

DirectorySearch::DirectorySearch(std::string_view pattern, uint32_t attrMask)
    : state_(std::make_unique<State>()) {
  state_->excluded = ~attrMask & (faHidden | faSysFile | faVolumeID | faDirectory);
  if (!IsValidPathText(pattern)) return;
  std::wstring search = WideText(pattern);
  const FileConfinement& confinement = CurrentConfinement();
  if (confinement.Confined()) {
    if (confinement.Availability().Failed()) return;
    // The folder is opened first and searched by its final path, so that neither a link
    // nor a junction nor a folder renamed meanwhile leads the search out of the root.
    const std::size_t sep = LastPathSeparator(pattern);
    const std::string folder = sep == std::string_view::npos
                                   ? confinement.RootText()
                                   : ExpandFileName(pattern.substr(0, sep + 1));
    if (!confinement.NamesBeneath(folder)) return;
    state_->folder = OpenFolder(WideText(folder));
    if (!state_->folder.IsOpen() || !confinement.HoldsBeneath(state_->folder.Get())) return;
    std::wstring real = FinalPathOf(state_->folder.Get());
    if (real.empty()) return;
    if (real.back() != L'\\') real += L'\\';
    search = real + WideText(pattern.substr(sep == std::string_view::npos ? 0 : sep + 1));
  }
  state_->find = ::FindFirstFileW(search.c_str(), &state_->data);
  state_->pending = state_->find != INVALID_HANDLE_VALUE;
}

DirectorySearch::~DirectorySearch() = default;

bool DirectorySearch::Next(TSearchRec& rec) {
  State& s = *state_;
  while (s.pending) {
    const WIN32_FIND_DATAW entry = s.data;
    s.pending = ::FindNextFileW(s.find, &s.data) != 0;
    const std::wstring_view name = entry.cFileName;
    if (name == L"." || name == L"..") continue;
    if (entry.dwFileAttributes & s.excluded) continue;
    rec.Name = Utf8Text(name);
    rec.Size = (static_cast<uint64_t>(entry.nFileSizeHigh) << 32) | entry.nFileSizeLow;
    rec.Attr = entry.dwFileAttributes;
    rec.WriteTime = static_cast<int64_t>(
        (static_cast<long long>(FileTimeValue(entry.ftLastWriteTime)) -
         static_cast<long long>(kUnixEpochFileTime)) / 10000000LL);
    rec.Time = DosTime(entry.ftLastWriteTime);
    return true;
  }
  return false;
}

}  // namespace norvo
