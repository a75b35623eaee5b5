// A folder's listing from an AvailableFiles answer: each file's name, size and last-write
// time, sorted as asked and shown as a table in the user's local time or as JSON.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "client/AnswerReader.h"

namespace norvo::client {

struct RemoteFile {
  std::string name;
  std::int64_t size = 0;
  std::optional<std::int64_t> modified;  // seconds since 1970 UTC, when the text was a date-time
  std::string modifiedText;              // as the answer gave it
};

enum class SortKey { kName, kSize, kTime };

// Reads the files of a finished answer. Throws TransportError when a file's members are
// missing or not what they should be.
std::vector<RemoteFile> ReadListing(const AnswerReader& answer);

// By name (ascending), by size (largest first) or by time (newest first), names breaking ties.
void SortListing(std::vector<RemoteFile>& files, SortKey key);

// A header line and one line per file: name, size in bytes, modified in local time.
std::string FormatTable(const std::vector<RemoteFile>& files);
// A JSON array of {"name", "size", "modified"} objects, times in UTC ("...Z").
std::string FormatJson(const std::vector<RemoteFile>& files);

}  // namespace norvo::client
