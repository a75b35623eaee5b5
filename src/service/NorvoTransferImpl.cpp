// The three file operations: listing a folder, opening a file whose bytes are read while
// the answer is sent, replacing a file.
#include "service/NorvoTransferImpl.h"

#include <cstdint>
#include <limits>
#include <new>
#include <optional>

#include "platform/DirectorySearch.h"
#include "platform/DosDateTime.h"
#include "platform/ExclusiveOpen.h"
#include "platform/FileConfinement.h"
#include "platform/FileReplacement.h"
#include "platform/FullPath.h"
#include "service/InvContext.h"

namespace norvo {

namespace {

std::string FileMessage(const char* action, const std::string& path, const FileError& error) {
  return std::string("Cannot ") + action + " file \"" + path + "\". " + error.Text();
}

[[noreturn]] void OutOfMemory() { throw EOutOfMemory("Out of memory"); }

}  // namespace

TDinRemoteFileArray TNorvoTransfer::AvailableFiles(const std::string& Folder) {
  try {
    // A confinement that cannot be used fails the listing rather than showing it empty.
    if (FileError error = CurrentConfinement().Availability(); error.Failed())
      throw EFOpenError(FileMessage("open", PathInMessage({}, Folder), error));
    TDinRemoteFileArray result;
    DirectorySearch search(Folder + "*.*", faArchive);
    TSearchRec rec;
    while (search.Next(rec)) {
      // Only plain files: the search passes read-only entries, the listing does not.
      if ((rec.Attr & ~uint32_t{faArchive}) != 0) continue;
      TDateTime modified = 0;
      // The search clamps to the DOS range, so this expansion always succeeds.
      if (!TryDosDateTimeToDateTime(rec.Time, modified))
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

TFileByteArray TNorvoTransfer::Download(const std::string& Arq) {
  try {
    const std::string path = ExpandFileName(Arq);
    FileHandle file;
    std::optional<uint64_t> size;
    if (FileError error = OpenExclusiveForRead(path, file, &size); error.Failed())
      throw EFOpenError(FileMessage("open", PathInMessage(path, Arq), error));
    if (!size) throw EReadError("Stream read error");
    // The contract's lengths are 32-bit: refuse before reading anything.
    if (*size > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
      throw ERangeError("Range check error");
    auto bytes = std::make_shared<FileBytes>(std::move(file), *size, path);
    // The first window is read now, while a failure can still be answered with a fault;
    // a small file is read whole here. The rest is read while the answer goes out.
    if (*size > 0 && bytes->At(0, FileBytes::kWindowBytes).empty())
      throw EReadError("Stream read error");
    // The lock covered the open, the checks and the first read. An Upload replaces the
    // file by a new one and never writes into this one, so the open descriptor goes on
    // reading the content it opened, whole; keeping the lock while a slow client takes
    // the answer would only turn other Uploads and Downloads of the file away.
    bytes->Unlock();
    return bytes;
  } catch (const std::bad_alloc&) {
    OutOfMemory();
  }
}

void TNorvoTransfer::Upload(const std::string& Arq, const TByteDynArray& Data) {
  try {
    const std::string path = ExpandFileName(Arq);
    FileReplacement file;
    if (FileError error = file.Begin(path); error.Failed())
      throw EFCreateError(FileMessage("create", PathInMessage(path, Arq), error));
    if (!file.Write(Data.data(), Data.size())) throw EWriteError("Stream write error");
    FileError claim;
    if (!file.Commit(claim)) {
      // Another process created the file meanwhile and holds it (or made it a folder).
      if (claim.Failed()) throw EFCreateError(FileMessage("create", PathInMessage(path, Arq), claim));
      throw EWriteError("Stream write error");
    }
  } catch (const std::bad_alloc&) {
    OutOfMemory();
  }
}

namespace {

// Renames the new content over the target, as the last step of an Upload; `path` is the
// target as messages show it.
void CommitUpload(FileReplacement& file, const std::string& path) {
  FileError claim;
  if (!file.Commit(claim)) {
    // Another process created the file meanwhile and holds it (or made it a folder).
    if (claim.Failed()) throw EFCreateError(FileMessage("create", path, claim));
    throw EWriteError("Stream write error");
  }
}

}  // namespace

// The checks come in Upload's order: the target first, then the writes, whenever they
// were actually met.
void TNorvoTransfer::UploadReceived(const std::string& Arq, TReceivedBytes& Data) {
  try {
    const std::string path = ExpandFileName(Arq);
    const std::string shown = PathInMessage(path, Arq);
    if (!Data.TargetPath().empty() && Data.TargetPath() == path) {
      if (Data.BeginError().Failed())
        throw EFCreateError(FileMessage("create", shown, Data.BeginError()));
      std::unique_ptr<FileReplacement> file = Data.TakeReplacement();
      if (Data.WriteFailed() || !file) throw EWriteError("Stream write error");
      CommitUpload(*file, shown);
      return;
    }
    FileReplacement file;
    if (FileError error = file.Begin(path); error.Failed())
      throw EFCreateError(FileMessage("create", shown, error));
    if (!Data.TargetPath().empty() || Data.WriteFailed() || !Data.CopyTo(file))
      throw EWriteError("Stream write error");
    CommitUpload(file, shown);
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
