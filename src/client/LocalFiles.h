// The client's local files: a download target that is written under a temporary name
// beside its final one and renamed only when complete (or standard output), and the file
// an upload reads (a named file, or standard input spooled to an unnamed temporary file
// so that its size is known before the request starts).
#pragma once

#include <cstdint>
#include <string>

#include "client/AnswerReader.h"
#include "platform/FileHandle.h"

namespace norvo::client {

// Where a download goes. Throws UsageError for every local failure.
class DownloadTarget final : public ByteSink {
public:
  // "-" is standard output. Otherwise refuses an existing `path` unless `replace`, and
  // creates the temporary file in the same folder.
  DownloadTarget(const std::string& path, bool replace);
  DownloadTarget(const DownloadTarget&) = delete;
  DownloadTarget& operator=(const DownloadTarget&) = delete;
  // Removes the temporary file unless committed.
  ~DownloadTarget() override;

  void Write(const std::uint8_t* data, std::size_t count) override;
  // Closes the temporary file and gives it the final name.
  void Commit();

  const std::string& TemporaryPath() const { return tempPath_; }

private:
  std::string path_;
  bool replace_;
  FileHandle file_;
  bool toStdout_ = false;
  std::string tempPath_;  // empty once committed or for standard output
};

// The file an upload sends, open at its start, with its size.
struct UploadSource {
  FileHandle file;
  std::uint64_t size = 0;
};

// Opens `path` ("-": spools standard input first). Throws UsageError.
UploadSource OpenUploadSource(const std::string& path);

// The last component of a path whose separators are "/" or "\" ("" when it ends with one).
std::string LastPathComponent(const std::string& path);

}  // namespace norvo::client
