// The three file operations: listing a folder, reading a whole file, replacing a file.
#include "service/NorvoTransferImpl.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>

#include "platform/DirectorySearch.h"
#include "platform/DosDateTime.h"
#include "platform/ExclusiveOpen.h"
#include "platform/FileReplacement.h"
#include "platform/FullPath.h"
#include "platform/MemoryAdvice.h"
#include "platform/TimeZone.h"
#include "service/InvContext.h"

namespace norvo {

namespace {

std::string FileMessage(const char* action, const std::string& path, const FileError& error) {
  return std::string("Cannot ") + action + " file \"" + path + "\". " + error.Text();
}

[[noreturn]] void OutOfMemory() { throw EOutOfMemory("Out of memory"); }

// Bytes of a downloaded file read at a time.
constexpr std::size_t kReadStep = 256 * 1024;

}  // namespace

TDinRemoteFileArray TNorvoTransfer::AvailableFiles(const std::string& Folder) {
  try {
    TDinRemoteFileArray result;
    DirectorySearch search(Folder + "*.*", faArchive);
    // Every entry is shifted by the offset in force now, not the one at its own date.
    const long offset = LocalUtcOffsetSecondsNow();
    TSearchRec rec;
    while (search.Next(rec)) {
      // Only plain files: the search passes read-only entries, the listing does not.
      if ((rec.Attr & ~uint32_t{faArchive}) != 0) continue;
      TDateTime modified = 0;
      // Packing clamps to the DOS range, so this expansion always succeeds.
      if (!TryDosDateTimeToDateTime(PackDosDateTime(rec.WriteTime + offset), modified))
        throw EConvertError("Invalid file date");
      auto file = NewRemotable<TRemoteFile>();
      file->Name = rec.Name;
      file->Size = static_cast<int32_t>(static_cast<uint32_t>(rec.Size));
      file->Modified = modified;
      result.push_back(std::move(file));
    }
    return result;
  } catch (const std::bad_alloc&) {
    OutOfMemory();
  }
}

TByteDynArray TNorvoTransfer::Download(const std::string& Arq) {
  try {
    const std::string path = ExpandFileName(Arq);
    FileHandle file;
    if (FileError error = OpenExclusiveForRead(path, file); error.Failed())
      throw EFOpenError(FileMessage("open", path, error));
    uint64_t size = 0;
    if (!file.SeekSize(size)) throw EReadError("Stream read error");
    // The contract's lengths are 32-bit: refuse before reading anything.
    if (size > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
      throw ERangeError("Range check error");
    // Reserved once, with the advice before the first touch of the memory; then read in
    // steps, each zero filled just before the read overwrites it, while still in the cache.
    TByteDynArray result;
    ReserveLarge(result, static_cast<std::size_t>(size));
    while (result.size() < size) {
      const std::size_t done = result.size();
      const std::size_t step = static_cast<std::size_t>(std::min<uint64_t>(kReadStep, size - done));
      result.resize(done + step);
      if (!file.ReadExactly(result.data() + done, step)) throw EReadError("Stream read error");
    }
    return result;
  } catch (const std::bad_alloc&) {
    OutOfMemory();
  }
}

void TNorvoTransfer::Upload(const std::string& Arq, const TByteDynArray& Data) {
  try {
    const std::string path = ExpandFileName(Arq);
    FileReplacement file;
    if (FileError error = file.Begin(path); error.Failed())
      throw EFCreateError(FileMessage("create", path, error));
    if (!file.Write(Data.data(), Data.size())) throw EWriteError("Stream write error");
    FileError claim;
    if (!file.Commit(claim)) {
      // Another process created the file meanwhile and holds it (or made it a folder).
      if (claim.Failed()) throw EFCreateError(FileMessage("create", path, claim));
      throw EWriteError("Stream write error");
    }
  } catch (const std::bad_alloc&) {
    OutOfMemory();
  }
}

namespace {
constexpr std::string_view kImplemented[] = {kINorvoTransferGuid};
constexpr TInvokableClassEntry kClass{
    .className = "TNorvoTransfer",
    .interfaces = kImplemented,
    .construct = [] { return std::shared_ptr<TInvokableClass>(std::make_shared<TNorvoTransfer>()); }};
}  // namespace

void RegisterNorvoTransferImpl() { InvRegistry().RegisterInvokableClass(kClass); }

}  // namespace norvo
