// Fuzz target: one whole CGI request through the application and the web module TWM1, as
// the program serves it, with the response captured in memory.
//
// Input: CGI variables as "NAME=value" lines, an empty line, then the body. When no line
// names the content length, CONTENT_LENGTH is set to the body's size; a line that names
// one is taken as it is, so short and long bodies are reached too.
//
// Built a second time as cgi_large_request (NORVO_FUZZ_LARGE_BODIES), in which repeat
// markers (FuzzSupport.h) in the body stand for large runs: bodies read in several steps,
// parsed in several chunks, texts of a mebibyte and more. Each such input costs a hundred
// small ones, so they have a program and a corpus of their own.
//
// Confinement. The program writes and reads whatever path a request names, and the fuzzer
// turns paths into absolute ones and "..": this harness must not touch anything outside its
// own scratch folder. The implementation class of INorvoTransfer is registered here before
// the program's units, so the interface is bound to TConfinedTransfer (the program's own
// class registered after it stays unused). TConfinedTransfer refuses, before the real
// operation runs, any path that starts with a separator ("/" or "\", both separate here)
// and any path with a ".." component; every other path is relative and is resolved
// against the working directory, which is the scratch folder's "work" while a request
// runs. The scratch folder holds only plain files and directories made by the harness,
// and the operations create no links or directories, so no relative path leads out of it.
// Attachments of multipart requests go to $TMPDIR, which is pointed at the scratch folder's
// "tmp". Uploads larger than kMaxUpload bytes are refused, and the folder is restored
// before every input, so nothing grows from one input to the next.
//
// Checked for every request: a status line and headers come when the request has a
// protocol version, in the CGI form with no line broken inside; the announced content
// length is the body's; a text/xml body (also the root part of a multipart reply) is
// well-formed XML; no descriptor stays open; no attachment file stays; at most one file is
// added to the folder (one Upload) and none is lost.
// NORVO_FUZZ_SHOW=1 in the environment prints every response.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "host/CGIRequest.h"
#include "host/UWM.h"
#include "host/WebApplication.h"
#include "platform/Text.h"
#include "service/InvokeRegistry.h"
#include "service/NorvoTransferImpl.h"
#include "service/TypeRegistry.h"
#include "soap/MimeMessage.h"
#include "xml/XmlParser.h"

using namespace norvo;
using namespace norvo::fuzz;
namespace fs = std::filesystem;

namespace {

// A path the harness does not let the service touch.
NORVO_DECLARE_EXCEPTION(EConfinedPath, Exception);

constexpr size_t kMaxUpload = 8 * 1024 * 1024;

void Confine(const std::string& path) {
  if (!path.empty() && (path.front() == '/' || path.front() == '\\'))
    throw EConfinedPath("Absolute path refused by the fuzz harness");
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find_first_of("/\\", start);
    if (end == std::string::npos) end = path.size();
    if (path.compare(start, end - start, "..") == 0 && end - start == 2)
      throw EConfinedPath("Parent folder refused by the fuzz harness");
    start = end + 1;
  }
}

class TConfinedTransfer : public TNorvoTransfer {
public:
  TDinRemoteFileArray AvailableFiles(const std::string& Folder) override {
    Confine(Folder);
    return TNorvoTransfer::AvailableFiles(Folder);
  }
  TFileByteArray Download(const std::string& Arq) override {
    Confine(Arq);
    return TNorvoTransfer::Download(Arq);
  }
  void Upload(const std::string& Arq, const TByteDynArray& Data) override {
    Confine(Arq);
    if (Data.size() > kMaxUpload) throw EConfinedPath("Upload too large for the fuzz harness");
    TNorvoTransfer::Upload(Arq, Data);
  }
};

// The scratch folder, made once per process and removed at its end.
struct Scratch {
  fs::path root, work, tmp;
  int homeFd = -1;  // the directory the process started in
  int workFd = -1;

  ~Scratch() {
    if (workFd >= 0) ::close(workFd);
    if (homeFd >= 0) ::close(homeFd);
    std::error_code ec;
    if (!root.empty()) fs::remove_all(root, ec);
  }
};

Scratch* scratch = nullptr;

// In $NORVO_FUZZ_SCRATCH when set (scripts/fuzz.sh removes it, also after a crash has
// ended the process before its clean-up); else on tmpfs where there is one, since every
// Upload flushes its file; else in $TMPDIR or /tmp.
fs::path MakeScratchRoot() {
  std::string base = "/dev/shm";
  if (const char* chosen = std::getenv("NORVO_FUZZ_SCRATCH"); chosen && *chosen) {
    base = chosen;
  } else if (::access(base.c_str(), W_OK) != 0) {
    const char* tmpdir = std::getenv("TMPDIR");
    base = tmpdir && *tmpdir ? tmpdir : "/tmp";
  }
  std::string name = base + "/norvo-fuzz-XXXXXX";
  FUZZ_CHECK(::mkdtemp(name.data()) != nullptr, "cannot make a scratch folder in %s", base.c_str());
  return name;
}

void WriteFile(const fs::path& path, const std::string& bytes, mode_t mode = 0644) {
  std::ofstream(path, std::ios::binary) << bytes;
  ::chmod(path.c_str(), mode);
  // One fixed time (2004-03-05 17:07:09 UTC), so listings do not change from run to run.
  const timespec times[2] = {{1078506429, 0}, {1078506429, 0}};
  ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// Empties "work" and "tmp" and lays out the files the operations find.
void ResetFolder() {
  for (const fs::path& dir : {scratch->work, scratch->tmp})
    for (const fs::directory_entry& e : fs::directory_iterator(dir)) fs::remove_all(e.path());
  std::string bytes;
  for (int i = 0; i < 300; ++i) bytes += static_cast<char>(i);
  WriteFile(scratch->work / "a.txt", "hello\r\n");
  WriteFile(scratch->work / "data.bin", bytes);
  WriteFile(scratch->work / "readonly.txt", "fixed", 0444);
  WriteFile(scratch->work / ".hidden", "h");
  fs::create_directories(scratch->work / "sub" / "deeper");
  WriteFile(scratch->work / "sub" / "b.txt", "inner");
}

std::set<std::string> Listing(const fs::path& dir) {
  std::set<std::string> names;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(dir))
    names.insert(fs::relative(e.path(), dir).string());
  return names;
}

size_t OpenDescriptors() {
  size_t n = 0;
  for (const fs::directory_entry& e : fs::directory_iterator("/proc/self/fd")) {
    (void)e;
    ++n;
  }
  return n;
}

// ---- input

struct CgiInput {
  std::vector<TCGIEnvironment::TVariable> variables;
  std::string body;
};

CgiInput ParseInput(std::string_view input) {
  CgiInput in;
  bool hasLength = false;
  while (!input.empty()) {
    const std::string_view line = TakeLine(input);
    if (line.empty()) break;
    const size_t eq = line.find('=');
    std::string name(line.substr(0, eq));
    std::string value(eq == std::string_view::npos ? std::string_view() : line.substr(eq + 1));
    if (SameText(name, "CONTENT_LENGTH") || SameText(name, "HTTP_CONTENT_LENGTH")) hasLength = true;
    in.variables.emplace_back(std::move(name), std::move(value));
  }
#ifdef NORVO_FUZZ_LARGE_BODIES
  in.body = ExpandRepeats(input);
#else
  in.body = std::string(input);
#endif
  if (!hasLength) in.variables.emplace_back("CONTENT_LENGTH", std::to_string(in.body.size()));
  return in;
}

// ---- output

void CheckWellFormed(std::string_view xml, const char* what) {
  try {
    ParseXml(xml);
  } catch (const EDOMParseError& e) {
    FUZZ_CHECK(false, "%s is not well-formed: %s\n%s", what, Printable(e.Message()).c_str(),
               Printable(xml).c_str());
  }
}

void CheckResponse(const std::string& output, bool hasProtocol) {
  // Without a protocol version only the body is written, which may be empty (a publisher
  // path it has no page for).
  if (output.rfind("Status: ", 0) != 0) {
    FUZZ_CHECK(!hasProtocol, "no status line: %s", Printable(output).c_str());
    return;
  }
  const size_t headEnd = output.find("\r\n\r\n");
  FUZZ_CHECK(headEnd != std::string::npos, "header block not closed: %s", Printable(output).c_str());
  const std::string_view head = std::string_view(output).substr(0, headEnd + 2);
  const std::string_view body = std::string_view(output).substr(headEnd + 4);

  std::string contentType;
  long long contentLength = -1;
  for (size_t at = 0; at < head.size();) {
    const size_t eol = head.find("\r\n", at);
    const std::string_view line = head.substr(at, eol - at);
    at = eol + 2;
    FUZZ_CHECK(line.find_first_of("\r\n") == std::string_view::npos,
               "line break inside a header line: %s", Printable(line).c_str());
    const size_t colon = line.find(':');
    FUZZ_CHECK(colon != std::string_view::npos && colon > 0, "header line without a name: %s",
               Printable(line).c_str());
    const std::string_view name = line.substr(0, colon);
    const std::string_view value = line.substr(std::min(line.size(), colon + 2));
    if (SameText(name, "Content-Type")) contentType = value;
    if (SameText(name, "Content-Length")) contentLength = std::atoll(std::string(value).c_str());
  }
  if (contentLength >= 0)
    FUZZ_CHECK(static_cast<size_t>(contentLength) == body.size(),
               "Content-Length %lld for a body of %zu bytes", contentLength, body.size());
  else
    FUZZ_CHECK(body.empty(), "a body of %zu bytes without Content-Length", body.size());

  if (contentType.rfind("text/xml", 0) == 0) {
    CheckWellFormed(body, "the text/xml body");
  } else if (IsMultipartRelated(contentType)) {
    std::string root(body);
    SplitMultipartRequest(root, kMimeBoundary);
    CheckWellFormed(root, "the root part of the multipart reply");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static Scratch folder;
  scratch = &folder;
  folder.root = MakeScratchRoot();
  folder.work = folder.root / "work";
  folder.tmp = folder.root / "tmp";
  fs::create_directories(folder.work);
  fs::create_directories(folder.tmp);
  folder.homeFd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  folder.workFd = ::open(folder.work.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  FUZZ_CHECK(folder.homeFd >= 0 && folder.workFd >= 0, "cannot open the scratch folders");
  ::setenv("TMPDIR", folder.tmp.c_str(), 1);
  // Listings carry times in the server's zone: one zone for every run.
  ::setenv("TZ", "UTC", 1);
  ::tzset();

  // Bound before the program's own class: see the comment at the top.
  static constexpr std::string_view kImplemented[] = {kINorvoTransferGuid};
  TInvokableClassEntry confined;
  confined.className = "TNorvoTransfer";
  confined.interfaces = kImplemented;
  confined.construct = [] {
    return std::shared_ptr<TInvokableClass>(std::make_shared<TConfinedTransfer>());
  };
  InvRegistry().RegisterInvokableClass(confined);
  RegisterUnits();
  // As the program does before its first request: each input then starts from the
  // registries as start-up left them.
  InvRegistry().EndStartUp();
  RemTypeRegistry().EndStartUp();

  const TIntfEntry* transfer = InvRegistry().FindInterface(INorvoTransfer::MetaData());
  FUZZ_CHECK(transfer && transfer->implClass, "INorvoTransfer has no class");
  const std::shared_ptr<TInvokableClass> object =
      TInvokableClassRegistry::CreateInstance(*transfer->implClass);
  FUZZ_CHECK(dynamic_cast<TConfinedTransfer*>(object.get()) != nullptr,
             "INorvoTransfer is not bound to the confined class; refusing to run");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const CgiInput in = ParseInput(AsText(data, size));
  const TCGIEnvironment environment(in.variables);
  bool hasProtocol;
  {
    TStringInput none("");
    hasProtocol = !TCGIRequest(environment, none).ProtocolVersion().empty();
  }

  ResetFolder();
  const std::set<std::string> before = Listing(scratch->work);
  const size_t descriptors = OpenDescriptors();

  TStringOutput output;
  {
    FUZZ_CHECK(::fchdir(scratch->workFd) == 0, "cannot enter the scratch folder");
    TWebApplication application;
    application.Initialize();
    application.SetTitle("Norvo Transfer WebService");
    application.RegisterModuleClass<TWM1>();
    TStringInput input(in.body);
    application.Run(environment, input, output);
    FUZZ_CHECK(::fchdir(scratch->homeFd) == 0, "cannot leave the scratch folder");
  }

  // NORVO_FUZZ_SHOW=1 prints each response, to see what a saved input gets.
  static const bool show = std::getenv("NORVO_FUZZ_SHOW") != nullptr;
  if (show) std::fprintf(stderr, "%s\n----\n", output.Text().c_str());

  CheckResponse(output.Text(), hasProtocol);
  FUZZ_CHECK(OpenDescriptors() == descriptors, "%zu descriptors open after the request, %zu before",
             OpenDescriptors(), descriptors);
  FUZZ_CHECK(fs::is_empty(scratch->tmp), "attachment files left behind");
  const std::set<std::string> after = Listing(scratch->work);
  size_t added = 0;
  for (const std::string& name : after) added += before.count(name) == 0;
  for (const std::string& name : before)
    FUZZ_CHECK(after.count(name) == 1, "'%s' lost", name.c_str());
  FUZZ_CHECK(added <= 1, "%zu files added by one request", added);
  return 0;
}
