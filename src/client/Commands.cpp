// The norvo commands: ls, get, put and wsdl (see Commands.h).
#include "client/Commands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>

#include "client/ClientErrors.h"
#include "client/ContractNames.h"
#include "client/LocalFiles.h"
#include "client/ProgressBar.h"
#include "client/RequestEnvelope.h"
#include "client/ServiceCall.h"
#include "client/UploadBody.h"
#include "platform/ErrorText.h"

namespace norvo::client {
namespace {

// Carries out the four commands: each checks its argument count, prepares the local side, makes
// one exchange over its own HttpSession and delivers the result. Data streams through callbacks,
// so downloads, uploads and the WSDL are handled piece by piece, while a listing is read, sorted
// and then printed. This flag is the state they share: the signal handler sets it, the tick
// handlers poll it, and nothing clears it. Its type is one a signal handler may write.
volatile std::sig_atomic_t gInterrupted = 0;

// Bypasses stdio, so no output waits for a flush. write may take less than asked: if it takes 4 of
// 10 bytes, the loop goes on with the other 6.
void WriteStdout(std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = write(STDOUT_FILENO, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw UsageError("cannot write to standard output: " + SystemErrorText(errno));
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

// The bar goes to standard error, so it does not mix with a file sent to standard output.
bool ShowProgress(const CommandLine& line) { return !line.quiet && isatty(STDERR_FILENO); }

// Both limits are inclusive; ls passes 0 and 1, so its folder is optional.
void ExpectArguments(const std::vector<std::string>& args, std::size_t least, std::size_t most,
                     const char* command) {
  if (args.size() < least || args.size() > most)
    throw UsageError(std::string(args.size() < least ? "too few" : "too many") +
                     " arguments; see norvo " + command + " --help");
}

// A path that does not exist, or cannot be examined, counts as no folder.
bool IsFolder(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Continue(const TransferCounts&) { return !InterruptRequested(); }

}  // namespace

bool InterruptRequested() noexcept { return gInterrupted != 0; }
void RequestInterrupt() noexcept { gInterrupted = 1; }

void RunList(const CommandLine& line, const ServiceAddress& address,
             const std::vector<std::string>& args) {
  ExpectArguments(args, 0, 1, "ls");
  // The service lists Folder + "*.*": a folder needs its closing separator.
  std::string folder = args.empty() ? std::string() : args[0];
  // "reports/2024" becomes "reports/2024/". An empty folder stays empty: a lone "/" would no
  // longer mean the server's working folder.
  if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';

  HttpSession session(line.http);
  AnswerReader reader;
  CallService(session, address.endpoint, kAvailableFiles,
              TextCallEnvelope(kAvailableFiles, kFolderArgument, folder), reader, Continue);
  std::vector<RemoteFile> files = ReadListing(reader);
  SortListing(files, line.sort);
  WriteStdout(line.json ? FormatJson(files) : FormatTable(files));
}

void RunGet(const CommandLine& line, const ServiceAddress& address,
            const std::vector<std::string>& args) {
  ExpectArguments(args, 1, 2, "get");
  const std::string& remote = args[0];
  const std::string name = LastPathComponent(remote);
  if (name.empty()) throw UsageError("\"" + remote + "\" names no file");
  std::string local = args.size() > 1 ? args[1] : name;
  // With the name may.pdf, "/tmp" and "/tmp/" both become "/tmp/may.pdf". "-" is tested first, so
  // it means standard output even if a folder has that name.
  if (local != "-" && IsFolder(local)) local += (local.back() == '/' ? "" : "/") + name;

  // Declared before the reader, which holds a pointer to it, so it is also destroyed later.
  DownloadTarget target(local, line.force);
  AnswerReader reader(&target);
  ProgressBar bar(ShowProgress(line), name);
  const TickHandler tick = [&](const TransferCounts& counts) {
    // The file's size is not told in advance: it is estimated from the answer's length and
    // the bytes each answer byte has given so far.
    std::optional<std::uint64_t> total;
    const std::uint64_t done = reader.ValueBytes();
    // No estimate until the value has begun and some of it has arrived, which also keeps the
    // division below from dividing by zero.
    if (reader.ValueStarted() && counts.downloadTotal > 0 && counts.downloaded > reader.ValueStartOffset()) {
      // Say the value starts at offset 500 and 4,500 of 8,500 answer bytes gave 3,000 file bytes.
      // That is 0.75 each, so the remaining 4,000 add 3,000 and the total is 6,000.
      const double perByte = static_cast<double>(done) /
                             static_cast<double>(counts.downloaded - reader.ValueStartOffset());
      // The min keeps the unsigned subtraction from wrapping if more arrives than announced.
      const std::uint64_t rest = counts.downloadTotal - std::min(counts.downloadTotal, counts.downloaded);
      total = done + static_cast<std::uint64_t>(static_cast<double>(rest) * perByte);
    }
    bar.Update(done, total);
    return !InterruptRequested();
  };
  HttpSession session(line.http);
  CallService(session, address.endpoint, kDownload,
              TextCallEnvelope(kDownload, kArqArgument, remote), reader, tick);
  bar.Finish();
  // Reached only when the call returned normally; an exception skips it, and the final name is not
  // given.
  target.Commit();
}

void RunPut(const CommandLine& line, const ServiceAddress& address,
            const std::vector<std::string>& args) {
  ExpectArguments(args, 1, 2, "put");
  const std::string& local = args[0];
  if (local == "-" && args.size() < 2) throw UsageError("give REMOTE when uploading standard input");
  const std::string remote = args.size() > 1 ? args[1] : LastPathComponent(local);
  if (remote.empty()) throw UsageError("\"" + local + "\" names no file");

  UploadSource source = OpenUploadSource(local);
  // Reads from the file that source owns, so source must outlive it.
  UploadBody body(source.file.Get(), source.size, UploadEnvelope(remote));
  ProgressBar bar(ShowProgress(line), LastPathComponent(remote));
  const TickHandler tick = [&](const TransferCounts&) {
    // Counts file bytes, not bytes sent, so the envelope around them does not distort the bar.
    bar.Update(body.FileBytesRead(), body.FileSize());
    return !InterruptRequested();
  };
  const BodySender send = [&](char* out, std::size_t capacity) { return body.Read(out, capacity); };
  HttpSession session(line.http);
  AnswerReader reader;
  CallService(session, address.endpoint, kUpload, body.Size(), send, reader, tick);
}

void RunWsdl(const CommandLine& line, const ServiceAddress& address,
             const std::vector<std::string>& args) {
  ExpectArguments(args, 0, 0, "wsdl");
  HttpSession session(line.http);
  // Written while it arrives, but only from an answer that is the document.
  const BodyReceiver receive = [](const HttpStatus& status, std::string_view piece) {
    if (status.code == 200) WriteStdout(piece);
  };
  const HttpStatus status = session.Get(address.wsdl, receive, Continue);
  // An error page was dropped piece by piece above, so the failure is raised here, once the
  // exchange is over.
  if (status.code != 200) throw HttpFailure(address.wsdl, status);
}

}  // namespace norvo::client
