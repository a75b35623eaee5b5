// End-to-end test of concurrent clients through lighttpd, Apache and nginx, and through two
// of them serving one data folder at once: several clients upload, download and list the
// same three files at once, each a fixed number of operations. Every version written is
// unique and names itself (file, writer, sequence, length, checksum), so any answer can be
// checked on its own: a download is one whole version that some upload wrote (or the
// initial one), never a mix or a cut-off file; a failure is the in-use fault and nothing
// else; the files left at the end are whole versions, and no temporary file remains.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "e2e/Base64.h"
#include "e2e/HttpClient.h"
#include "e2e/WebServer.h"
#include "e2e/SoapCalls.h"
#include "e2e/Subprocess.h"

namespace norvo::e2e {
namespace {
namespace fs = std::filesystem;

constexpr int kClients = 6;
constexpr int kOperationsPerClient = 40;
const char* const kNames[] = {"alpha.bin", "beta.dat", "gamma"};
constexpr int kFiles = 3;
const char* const kInUse = "The file is in use by another process";

// One written version: file index, writer (0 = the initial version), sequence number.
using VersionKey = std::tuple<int, int, int>;

uint64_t Mix(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

uint64_t Fnv1a(std::string_view bytes) {
  uint64_t h = 0xCBF29CE484222325ull;
  for (unsigned char c : bytes) h = (h ^ c) * 0x100000001B3ull;
  return h;
}

// The bytes of a version: a header line naming it and the checksum of the body, then a
// body of `length` bytes that differ from version to version.
std::string MakeVersion(int file, int writer, int seq, size_t length) {
  std::string body(length, '\0');
  uint64_t state = Mix((uint64_t(file) << 40) ^ (uint64_t(writer) << 20) ^ uint64_t(seq));
  for (size_t i = 0; i < length; i += 8) {
    state = Mix(state);
    for (size_t k = 0; k < 8 && i + k < length; ++k) body[i + k] = char(state >> (8 * k));
  }
  char header[160];
  std::snprintf(header, sizeof header, "norvo-version file=%d writer=%d seq=%d length=%zu sum=%016" PRIx64 "\n",
                file, writer, seq, length, Fnv1a(body));
  return header + body;
}

// Which version `bytes` is, if it is exactly one; otherwise why not.
struct Identified {
  std::optional<VersionKey> key;
  std::string problem;
};

Identified Identify(const std::string& bytes) {
  size_t eol = bytes.find('\n');
  if (eol == std::string::npos || eol > 200)
    return {std::nullopt, "no version header (" + std::to_string(bytes.size()) + " bytes)"};
  int file = -1, writer = -1, seq = -1;
  size_t length = 0;
  uint64_t sum = 0;
  const std::string header = bytes.substr(0, eol);
  if (std::sscanf(header.c_str(), "norvo-version file=%d writer=%d seq=%d length=%zu sum=%" SCNx64, &file, &writer,
                  &seq, &length, &sum) != 5)
    return {std::nullopt, "unreadable header: " + header};
  if (bytes.size() != eol + 1 + length)
    return {std::nullopt, header + ": " + std::to_string(bytes.size() - eol - 1) + " body bytes"};
  if (Fnv1a(std::string_view(bytes).substr(eol + 1)) != sum) return {std::nullopt, header + ": checksum differs"};
  if (bytes != MakeVersion(file, writer, seq, length)) return {std::nullopt, header + ": bytes differ"};
  return {VersionKey{file, writer, seq}, {}};
}

// Body lengths from nothing to a few MB, most of them small.
size_t BodyLength(uint64_t r) {
  switch (r % 8) {
    case 0: return 0;
    case 1:
    case 2: return (r >> 8) % 1000;
    case 3:
    case 4: return (r >> 8) % 200000;
    case 5: return 200000 + (r >> 8) % 800000;
    case 6: return 1000000 + (r >> 8) % 1000000;
    default: return 2000000 + (r >> 8) % 1500000;
  }
}

// The texts of every element named `name`, in order, with the character references the
// service writes for line ends removed.
std::vector<std::string> ElementTexts(const std::string& xml, std::string_view name) {
  std::string openTag(1, '<'), closeTag(2, '/');
  closeTag[0] = '<';
  openTag.append(name);
  closeTag.append(name).push_back('>');
  std::vector<std::string> texts;
  for (size_t at = 0;;) {
    size_t open = xml.find(openTag, at);
    if (open == std::string::npos) break;
    const char next = open + openTag.size() < xml.size() ? xml[open + openTag.size()] : '\0';
    if (next != '>' && next != ' ' && next != '/') {
      at = open + 1;
      continue;
    }
    size_t start = xml.find('>', open) + 1;
    if (xml[start - 2] == '/') {  // empty element
      texts.emplace_back();
      at = start;
      continue;
    }
    size_t end = xml.find(closeTag, start);
    if (end == std::string::npos) break;
    std::string text;
    for (size_t p = start; p < end;) {
      size_t ref = xml.find("&#13;", p);
      if (ref == std::string::npos || ref > end) ref = end;
      text.append(xml, p, ref - p);
      p = ref + 5;
    }
    texts.push_back(std::move(text));
    at = end + closeTag.size();
  }
  return texts;
}
// What the clients saw, shared between them.
class Ledger {
public:
  explicit Ledger(const fs::path& dataDir) : dataDir_(dataDir) {}

  void Attempted(int file, VersionKey key, size_t size) {
    std::lock_guard lock(mutex_);
    sizes_[file].insert(size);
    attempted_.insert(key);
  }
  void Uploaded(int file, VersionKey key) {
    std::lock_guard lock(mutex_);
    succeeded_.insert(key);
    replaced_[file] = true;
  }
  bool Replaced(int file) {
    std::lock_guard lock(mutex_);
    return replaced_[file];
  }
  void Downloaded(VersionKey key) {
    std::lock_guard lock(mutex_);
    downloaded_.push_back(key);
  }
  bool KnownSize(int file, size_t size) {
    std::lock_guard lock(mutex_);
    return sizes_[file].count(size) != 0;
  }
  void Problem(std::string text) {
    std::lock_guard lock(mutex_);
    problems_.push_back(std::move(text));
  }

  // The in-use fault for `action` ("open" or "create") on the file, or why it is not one.
  std::optional<std::string> NotInUseFault(const HttpResponse& r, const char* action, int file) const {
    const std::vector<std::string> faults = ElementTexts(r.body, "faultstring");
    if (r.status != 200 || faults.size() != 1) return "status " + std::to_string(r.status) + ": " + r.body.substr(0, 300);
    const std::string expected = std::string("Cannot ") + action + " file \"" + (dataDir_ / kNames[file]).string() +
                                 "\". " + kInUse;
    if (faults[0] != expected) return "fault \"" + faults[0] + "\"";
    return std::nullopt;
  }

  std::mutex mutex_;
  fs::path dataDir_;
  std::map<int, std::set<size_t>> sizes_;
  std::set<VersionKey> attempted_, succeeded_;
  std::vector<VersionKey> downloaded_;
  bool replaced_[kFiles] = {};
  std::vector<std::string> problems_;
};

struct Counts {
  std::atomic<int> served{0}, uploads{0}, downloads{0}, listings{0}, uploadsInUse{0}, downloadsInUse{0};
};

// One client: a fixed sequence of operations chosen from its own seed.
void RunClient(int writer, int port, Ledger& ledger, Counts& counts) {
  uint64_t rng = Mix(uint64_t(writer) * 7919);
  for (int seq = 1; seq <= kOperationsPerClient; ++seq) {
    rng = Mix(rng);
    const int file = int((rng >> 4) % kFiles);
    const int kind = int(rng % 10);  // 0 listing, 1..5 upload, 6..9 download
    const std::string where = "client " + std::to_string(writer) + " op " + std::to_string(seq) + " " + kNames[file];
    try {
      if (kind == 0) {
        HttpResponse r = HttpPost(port, "/soap/INorvoTransfer", ActionFor("AvailableFiles"),
                                  Call("AvailableFiles", "<Folder xsi:type=\"xsd:string\"></Folder>"));
        ++counts.served;
        const std::vector<std::string> names = ElementTexts(r.body, "Name"), sizes = ElementTexts(r.body, "Size");
        if (r.status != 200 || names.size() != size_t(kFiles) || sizes.size() != names.size()) {
          ledger.Problem(where + " listing: " + r.body.substr(0, 600));
          continue;
        }
        for (size_t i = 0; i < names.size(); ++i) {
          int listed = -1;
          for (int f = 0; f < kFiles; ++f)
            if (names[i] == kNames[f]) listed = f;
          if (listed < 0 || !ledger.KnownSize(listed, std::stoul(sizes[i])))
            ledger.Problem(where + " listing shows " + names[i] + " of " + sizes[i] + " bytes");
        }
        ++counts.listings;
      } else if (kind <= 5) {
        const VersionKey key{file, writer, seq};
        const std::string bytes = MakeVersion(file, writer, seq, BodyLength(Mix(rng)));
        ledger.Attempted(file, key, bytes.size());
        HttpResponse r = HttpPost(port, "/soap/INorvoTransfer", ActionFor("Upload"),
                                  Call("Upload", std::string("<Arq xsi:type=\"xsd:string\">") + kNames[file] +
                                                     "</Arq><Data xsi:type=\"xsd:base64Binary\">" +
                                                     EncodeBase64(bytes) + "</Data>"));
        ++counts.served;
        if (r.status == 200 && r.body.find("<NS1:UploadResponse") != std::string::npos &&
            r.body.find("Fault>") == std::string::npos) {
          ledger.Uploaded(file, key);
          ++counts.uploads;
        } else if (auto wrong = ledger.NotInUseFault(r, "create", file)) {
          ledger.Problem(where + " upload: " + *wrong);
        } else {
          ++counts.uploadsInUse;
        }
      } else {
        const bool replacedBefore = ledger.Replaced(file);
        HttpResponse r = HttpPost(port, "/soap/INorvoTransfer", ActionFor("Download"),
                                  Call("Download", std::string("<Arq xsi:type=\"xsd:string\">") + kNames[file] + "</Arq>"));
        ++counts.served;
        const std::vector<std::string> returns = ElementTexts(r.body, "return");
        if (r.status == 200 && returns.size() == 1 && r.body.find("<NS1:DownloadResponse") != std::string::npos) {
          ++counts.downloads;
          const std::string bytes = DecodeBase64(returns[0]);
          if (file == 0 && bytes.empty()) {  // the initial version of the first file is empty
            if (replacedBefore) ledger.Problem(where + " download: empty after an upload had succeeded");
            continue;
          }
          Identified id = Identify(bytes);
          if (!id.key) {
            ledger.Problem(where + " download: " + id.problem);
          } else if (std::get<0>(*id.key) != file) {
            ledger.Problem(where + " download: a version of another file");
          } else if (std::get<1>(*id.key) == 0 && replacedBefore) {
            ledger.Problem(where + " download: the initial version after an upload had succeeded");
          } else {
            ledger.Downloaded(*id.key);
          }
        } else if (auto wrong = ledger.NotInUseFault(r, "open", file)) {
          ledger.Problem(where + " download: " + *wrong);
        } else {
          ++counts.downloadsInUse;
        }
      }
    } catch (const std::exception& e) {
      ledger.Problem(where + ": " + e.what());
    }
  }
}

// Through each web server the service is deployed with, and through two servers at once
// on one data folder ("lighttpd+apache"), as behind a load balancer: the clients take
// turns between them.
class ConcurrentClients : public ::testing::TestWithParam<const char*> {};

std::vector<std::string> ServerNames(const std::string& param) {
  std::vector<std::string> names;
  for (size_t start = 0;;) {
    const size_t plus = param.find('+', start);
    names.push_back(param.substr(start, plus - start));
    if (plus == std::string::npos) return names;
    start = plus + 1;
  }
}

TEST_P(ConcurrentClients, EveryAnswerIsAWholeVersionOrTheInUseFault) {
  TempDir data("norvo-e2e-data");
  Ledger ledger(data.Path());
  // Initial versions: the first file empty, the others ordinary versions of writer 0.
  const std::string initial[kFiles] = {"", MakeVersion(1, 0, 0, 100000), MakeVersion(2, 0, 0, 1)};
  for (int f = 0; f < kFiles; ++f) {
    std::ofstream(data.Path() / kNames[f], std::ios::binary) << initial[f];
    ledger.Attempted(f, VersionKey{f, 0, 0}, initial[f].size());
    ledger.succeeded_.insert(VersionKey{f, 0, 0});
  }

  std::vector<std::unique_ptr<WebServer>> servers;
  for (const std::string& name : ServerNames(GetParam())) {
    servers.push_back(MakeWebServer(name));
    servers.back()->Start(data.Path());
  }
  // A server that serves requests as another user has been given the data folder; the
  // files in it go the same way, or no upload could replace them.
  struct stat folder;
  ASSERT_EQ(stat(data.Path().c_str(), &folder), 0);
  for (const char* name : kNames)
    ASSERT_EQ(chown((data.Path() / name).c_str(), folder.st_uid, folder.st_gid), 0) << name;
  Counts counts;
  std::vector<std::thread> clients;
  for (int writer = 1; writer <= kClients; ++writer)
    clients.emplace_back(RunClient, writer, servers[size_t(writer) % servers.size()]->Port(), std::ref(ledger),
                         std::ref(counts));
  for (std::thread& t : clients) t.join();
  std::string errorLog;
  for (const auto& server : servers) {
    errorLog += server->ErrorLog();
    server->Stop();
  }

  std::cout << GetParam() << ": requests served " << counts.served << ": uploads " << counts.uploads
            << " (in use " << counts.uploadsInUse << "), downloads " << counts.downloads << " (in use " << counts.downloadsInUse
            << "), listings " << counts.listings << "\n";

  std::string problems;
  for (size_t i = 0; i < ledger.problems_.size() && i < 20; ++i) problems += "\n  " + ledger.problems_[i];
  EXPECT_TRUE(ledger.problems_.empty()) << ledger.problems_.size() << " problems:" << problems << "\n" << errorLog;
  EXPECT_EQ(counts.served, kClients * kOperationsPerClient);
  // A program that answered and then failed (a sanitizer report at exit) shows only here.
  EXPECT_EQ(errorLog.find("Sanitizer"), std::string::npos) << errorLog;
  // Only an upload that reported success may have written what later came back.
  for (const VersionKey& key : ledger.downloaded_)
    EXPECT_TRUE(ledger.succeeded_.count(key)) << "downloaded a version whose upload failed: writer "
                                              << std::get<1>(key) << " seq " << std::get<2>(key);
  EXPECT_GT(counts.uploads, 0);
  EXPECT_GT(counts.downloads, 0);

  // The files left are whole versions that succeeded; nothing else is in the folder.
  for (int f = 0; f < kFiles; ++f) {
    const std::string bytes = ReadFile(data.Path() / kNames[f]);
    if (bytes == initial[f] && !ledger.replaced_[f]) continue;
    Identified id = Identify(bytes);
    ASSERT_TRUE(id.key) << kNames[f] << ": " << id.problem;
    EXPECT_EQ(std::get<0>(*id.key), f);
    EXPECT_TRUE(ledger.succeeded_.count(*id.key)) << kNames[f] << " holds a version whose upload failed";
    EXPECT_FALSE(std::get<1>(*id.key) == 0 && ledger.replaced_[f]) << kNames[f] << " went back to its initial version";
  }
  std::set<std::string> left;
  for (const auto& entry : fs::directory_iterator(data.Path())) left.insert(entry.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{kNames[0], kNames[1], kNames[2]}));
}

// Every set-up on its own, and two web servers on one data folder at once.
INSTANTIATE_TEST_SUITE_P(Servers, ConcurrentClients,
                         ::testing::Values("lighttpd", "apache", "nginx", "lighttpd-fastcgi",
                                           "apache-fastcgi", "lighttpd+apache"),
                         [](const auto& info) { return WebServerTestName(info.param); });

}  // namespace
}  // namespace norvo::e2e
