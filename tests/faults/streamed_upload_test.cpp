// Uploads whose bytes are decoded into a file while the request is read: every way the
// bytes can arrive, in a plain body or in the root part of a multipart one, gives the same
// file; a request that fails after its data (malformed at the end, refused by the decoder)
// changes nothing; a target in use, a full disk or a killed process leave the old file and
// no temporary file behind, in the target's folder or in the temporary folder.
#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#endif

#include "faults/FaultCgi.h"
#include "platform/ErrorText.h"

namespace norvo::faults {
namespace {

::testing::Environment* const kReport = ::testing::AddGlobalTestEnvironment(new FaultCountReport);

// Large enough to cross the reader's pieces several times.
constexpr size_t kLarge = 3 << 20;

// The encoder takes unsigned bytes, hence the cast. Its text is broken into lines with "\r\n",
// which two of the arrival cases below replace or remove.
std::string Base64Of(const std::string& bytes) {
  return EncodeBase64Text(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

// Replaces each occurrence from left to right. The search resumes behind the inserted text, so
// `to` may contain `from`, as when "</SOAP-ENV:Body>" gains a second body after it. `from` must
// not be empty, or the loop would not end; a `from` that does not occur leaves the text as it was.
std::string Replace(std::string text, std::string_view from, std::string_view to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// The leading space lets this follow an element name directly, giving "<Data xsi:type=...>". The
// encodingStyle case below also finds its place by searching for "<Data " with that space.
const char kTyped[] = " xsi:type=\"xsd:base64Binary\"";

// A folder for the target and one for TMPDIR, with an old file in place.
struct Folders {
  // The working directory of the program, so the relative Arq "t.bin" names the file in here.
  FaultDir target{"norvo-streamed-target"};
  FaultDir temporary{"norvo-streamed-tmp"};
  // 102400 bytes, a size that no upload tried against these folders has, so the old and the new
  // content cannot be mistaken for each other.
  std::string old = PatternBytes(100 << 10, 7);

  Folders() { Spit(target / "t.bin", old); }
  FaultCall Call() const { return {.workingDirectory = target.Path(), .temporaryDirectory = temporary.Path()}; }
  // Compares the complete sets of names, so a leftover file fails the check whatever it is called.
  // The contents are compared inside EXPECT_TRUE because EXPECT_EQ would print megabytes on a
  // mismatch.
  void ExpectOnlyTheTarget(const std::string& content) const {
    EXPECT_TRUE(Slurp(target / "t.bin") == content) << "wrong content";
    EXPECT_EQ(Names(target.Path()), std::set<std::string>{"t.bin"});
    EXPECT_EQ(Names(temporary.Path()), std::set<std::string>{});
  }
};

// `afterOperation` lands inside the body, behind the operation's element, where an element that
// Data refers to by href can stand.
std::string UploadEnvelope(const std::string& params, const std::string& afterOperation = "",
                           const std::string& header = "") {
  return soapcgi::Envelope(soapcgi::Operation("Upload", params) + afterOperation, header);
}

struct ArrivalCase {
  const char* name;
  size_t size;
  // A plain function pointer is enough because the lambdas in the table capture nothing; each
  // turns the raw bytes into a whole envelope.
  std::string (*envelope)(const std::string& bytes);
};

const ArrivalCase kArrivals[] = {
    {"ArqBeforeData", kLarge,
     [](const std::string& b) {
       return UploadEnvelope("<Arq>t.bin</Arq><Data" + std::string(kTyped) + ">" + Base64Of(b) + "</Data>");
     }},
    {"DataBeforeArq", kLarge,
     [](const std::string& b) {
       // The bytes come before the name of the file they are meant for.
       return UploadEnvelope("<Data" + std::string(kTyped) + ">" + Base64Of(b) + "</Data><Arq>t.bin</Arq>");
     }},
    {"UntypedWithCharacterReferencesForCarriageReturns", kLarge,
     [](const std::string& b) {
       // An XML parser turns a literal "\r\n" into "\n", so only a character reference brings a
       // carriage return through to the decoder.
       return UploadEnvelope("<Arq>t.bin</Arq><Data>" + Replace(Base64Of(b), "\r\n", "&#13;\n") + "</Data>");
     }},
    {"OneLongLineWithoutBreaks", kLarge,
     [](const std::string& b) {
       // 3 MiB become 4194304 base64 characters in a single line, with no break at which a reader
       // could split them.
       return UploadEnvelope("<Arq>t.bin</Arq><Data>" + Replace(Base64Of(b), "\r\n", "") + "</Data>");
     }},
    {"DataByHrefToAnElementAfterTheOperation", kLarge,
     [](const std::string& b) {
       // The reference comes first and its bytes only after the operation has closed.
       return UploadEnvelope("<Arq>t.bin</Arq><Data href=\"#d\"/>",
                             "<Blob id=\"d\"" + std::string(kTyped) + ">" + Base64Of(b) + "</Blob>");
     }},
    {"DataByHrefToASiblingBeforeIt", kLarge,
     [](const std::string& b) {
       // The reverse order: the bytes pass by before anything has referred to them.
       return UploadEnvelope("<Arq>t.bin</Arq><Blob id=\"d\"" + std::string(kTyped) + ">" + Base64Of(b) +
                             "</Blob><Data href=\"#d\"/>");
     }},
    {"DataInACDataSection", kLarge,
     [](const std::string& b) {
       // The line breaks around the CDATA section are part of the element's text too and must not
       // alter the decoded file.
       return UploadEnvelope("<Arq>t.bin</Arq><Data>\n<![CDATA[" + Base64Of(b) + "]]>\n</Data>");
     }},
    {"BytesAsArrayItems", 3000,
     [](const std::string& b) {
       std::string items;
       // `unsigned char` keeps bytes above 127 positive: 0xFF is written as <item>255</item>, not
       // as -1. An item takes up to 16 characters for one byte, which is why this case uses 3000
       // bytes and not kLarge.
       for (unsigned char c : b) items += "<item>" + std::to_string(c) + "</item>";
       // The declared length equals the number of items, here xsd:byte[3000].
       return UploadEnvelope("<Arq>t.bin</Arq><Data xsi:type=\"SOAP-ENC:Array\" SOAP-ENC:arrayType=\"xsd:byte[" +
                             std::to_string(b.size()) + "]\">" + items + "</Data>");
     }},
    {"SecondDataElementIgnored", kLarge,
     [](const std::string& b) {
       // The second element's name differs from the first only in case. The file must still hold
       // the first one's bytes.
       return UploadEnvelope("<Arq>t.bin</Arq><Data" + std::string(kTyped) + ">" + Base64Of(b) + "</Data><DATA>QUJD</DATA>");
     }},
};

TEST(StreamedUpload, EveryArrivalFormGivesTheSameFile) {
  for (bool multipart : {false, true})
    for (const ArrivalCase& c : kArrivals) {
      SCOPED_TRACE(std::string(c.name) + (multipart ? ", as the root part of a multipart request" : ""));
      // New folders for each case, so a file written by an earlier one cannot make this one pass.
      Folders folders;
      const std::string bytes = PatternBytes(c.size, 3);
      FaultCall call = folders.Call();
      std::string body = c.envelope(bytes);
      if (multipart) {
        call.contentType = "multipart/related; boundary=b";
        // The empty line ends the part's headers. The "\r\n" before the closing "--b--" belongs to
        // the boundary and not to the envelope.
        body = "--b\r\nContent-Type: text/xml\r\n\r\n" + body + "\r\n--b--\r\n";
      }
      ExpectResponse(PostSoap(call, "Upload", body), "Upload");
      folders.ExpectOnlyTheTarget(bytes);
    }
}

TEST(StreamedUpload, AnAttachmentBesideInlineDataKeepsItsAnswer) {
  Folders folders;
  const std::string bytes = PatternBytes(kLarge, 5);
  const std::string envelope =
      UploadEnvelope("<Arq>t.bin</Arq><Data" + std::string(kTyped) + ">" + Base64Of(bytes) + "</Data>");
  // The envelope is the first part, and with no start parameter in the content type that makes it
  // the root part. Nothing in it refers to the attachment a1, so the file must come from the
  // inline Data alone.
  const std::string body = "--b\r\nContent-Type: text/xml\r\n\r\n" + envelope +
                           "\r\n--b\r\nContent-ID: <a1>\r\nContent-Type: application/octet-stream\r\n\r\n" +
                           PatternBytes(200 << 10, 9) + "\r\n--b--\r\n";
  // The request body lies in a folder of its own, because the names in the target and temporary
  // folders are checked afterwards.
  FaultDir bodyDir("norvo-streamed-body");
  Spit(bodyDir / "body", body);
  cgitest::CgiOptions options;
  options.workingDirectory = folders.target.Path();
  // The lambda keeps the body file open just as long as the program runs, since the program reads
  // its standard input from that descriptor.
  const cgitest::CgiResult r = [&] {
    const BodyFile file(bodyDir / "body");
    options.stdinFd = file.Fd();
  if (DropsRoot()) options.runAs = kUnprivilegedId;
    return cgitest::RunCgi(
        cgitest::CgiRequestEnv("POST", "/soap/INorvoTransfer",
                               {{"CONTENT_LENGTH", std::to_string(body.size())},
                                {"CONTENT_TYPE", "multipart/related; boundary=b"},
                                {cgitest::kTemporaryFolderVariable, folders.temporary.Path()}}),
        {}, options);
  }();
  // This request does not go through PostSoap, so the answer is put together by hand for
  // ExpectResponse to check.
  FaultAnswer a;
  a.raw = r.out;
  a.err = r.err;
  a.exitCode = r.exitCode;
  a.answer = cgitest::ParseCgiOutput(a.raw);
  ExpectResponse(a, "Upload");
  EXPECT_TRUE(Slurp(folders.target / "t.bin") == bytes);
  EXPECT_EQ(Names(folders.target.Path()), std::set<std::string>{"t.bin"});
  // The attachment's file goes when the request ends.
  EXPECT_EQ(Names(folders.temporary.Path()), std::set<std::string>{});
}

struct LateFailure {
  const char* name;
  std::string envelope;
  // It must follow <faultstring> directly; whatever comes after it in the fault is not compared.
  std::string message;  // the start of the fault text
};

TEST(StreamedUpload, AFailureAfterTheDataChangesNothing) {
  const std::string data = "<Data" + std::string(kTyped) + ">" + Base64Of(PatternBytes(kLarge, 4)) + "</Data>";
  // A complete request, from which several cases are made by one small change.
  const std::string whole = UploadEnvelope("<Arq>t.bin</Arq>" + data);
  // The first five cases go wrong only after the 3 MiB of data, one of them before Arq has named
  // the target. In the last two the mistake, a bad encodingStyle or a wrong operation name, stands
  // ahead of the bytes, and the old file must survive just the same.
  const LateFailure cases[] = {
      {"CutAtTheLastByte", whole.substr(0, whole.size() - 1), "unclosed token"},
      {"MandatoryHeaderAfterTheBody",
       Replace(whole, "</SOAP-ENV:Body>",
               "</SOAP-ENV:Body><SOAP-ENV:Header><h SOAP-ENV:mustUnderstand=\"1\"/></SOAP-ENV:Header>"),
       "Soap header h with attribute 'mustUnderstand' set to true was not handled"},
      {"SecondBody", Replace(whole, "</SOAP-ENV:Body>", "</SOAP-ENV:Body><SOAP-ENV:Body/>"),
       "Multiple body elements not supported"},
      {"DataCutByAComment", Replace(whole, "</Data>", "<!-- c -->QUJD</Data>"),
       "Element does not contain a single text node"},
      {"DataBeforeArqCutByAnElement",
       UploadEnvelope(Replace(data, "</Data>", "<x/>QUJD</Data>") + "<Arq>t.bin</Arq>"),
       "Element does not contain a single text node"},
      {"UnsupportedEncodingStyleOnData",
       UploadEnvelope("<Arq>t.bin</Arq>" + Replace(data, "<Data ", "<Data SOAP-ENV:encodingStyle=\"urn:x\" ")),
       "Unsupported SOAP encodingStyle urn:x"},
      {"AnotherOperation", soapcgi::Envelope(soapcgi::Operation("Uploads", "<Arq>t.bin</Arq>" + data)),
       "No method named 'Uploads' is supported by interface 'INorvoTransfer'"},
  };
  for (const LateFailure& c : cases) {
    SCOPED_TRACE(c.name);
    Folders folders;
    // "Upload" is passed even for the case whose envelope names another operation, Uploads.
    const FaultAnswer a = PostSoap(folders.Call(), "Upload", c.envelope);
    ExpectAnswered(a);
    EXPECT_NE(a.answer.body.find("<faultstring>" + c.message), std::string::npos) << a.answer.body.substr(0, 800);
    folders.ExpectOnlyTheTarget(folders.old);
  }
}

TEST(StreamedUpload, ATargetInUseIsTheCreateFaultInEitherOrder) {
  // With Data first, the name of the busy target comes only after all the bytes, yet the fault
  // must be the same.
  for (bool arqFirst : {true, false}) {
    SCOPED_TRACE(arqFirst ? "Arq first" : "Data first");
    Folders folders;
    const std::string arq = "<Arq>t.bin</Arq>";
    const std::string data = "<Data>" + Base64Of(PatternBytes(kLarge, 2)) + "</Data>";
#ifdef _WIN32
    // Held open with no sharing, as Download holds it; the system's own text then.
    std::optional<wintest::HeldFile> held(std::in_place, folders.target / "t.bin", 0);
    ASSERT_TRUE(held->Held());
    const FaultAnswer a = PostSoap(folders.Call(), "Upload", UploadEnvelope(arqFirst ? arq + data : data + arq));
    // Released before the content check, which has to open the file itself and could not while it
    // is held without sharing.
    held.reset();
    const std::string inUse = SystemText(ERROR_SHARING_VIOLATION);
#else
    // An flock lock belongs to the open file, not to the process. O_CLOEXEC keeps the started
    // program from inheriting this descriptor and, with it, the lock.
    const int held = open((folders.target / "t.bin").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    // LOCK_NB makes the test fail at once instead of waiting if the lock cannot be had.
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
    const FaultAnswer a = PostSoap(folders.Call(), "Upload", UploadEnvelope(arqFirst ? arq + data : data + arq));
    // This is the last descriptor of that open file, so closing it also gives up the lock.
    close(held);
    const std::string inUse(kFileInUseText);
#endif
    ExpectFault(a, "Cannot create file \"" + (folders.target / "t.bin") + "\". " + inUse);
    folders.ExpectOnlyTheTarget(folders.old);
  }
}

TEST(StreamedUpload, AFullDiskKeepsTheOldFileWhereverTheBytesWent) {
  TmpfsMount disk("size=1m");
  if (!disk.Failure().empty()) GTEST_SKIP() << disk.Failure();
  FaultDir elsewhere("norvo-streamed-other");
  // 300 KiB fit on the 1 MiB disk, while the 2 MiB of new content would not fit even if the disk
  // were empty.
  const std::string old = PatternBytes(300 << 10, 1);
  const std::string arq = "<Arq>t.bin</Arq>";
  const std::string data = "<Data>" + Base64Of(PatternBytes(2 << 20, 2)) + "</Data>";
  struct Case {
    const char* name;
    bool targetOnTheSmallDisk;  // else the temporary folder is
    bool arqFirst;
  };
  for (const Case& c : {Case{"TargetFullArqFirst", true, true}, Case{"TargetFullDataFirst", true, false},
                        Case{"TemporaryFolderFull", false, false}}) {
    SCOPED_TRACE(c.name);
    // The small disk and the ordinary folder swap roles: whichever does not hold the target serves
    // as the temporary folder.
    const std::string targetDir = c.targetOnTheSmallDisk ? disk.Path() : elsewhere.Path();
    const std::string tempDir = c.targetOnTheSmallDisk ? elsewhere.Path() : disk.Path();
    Spit(targetDir + "/t.bin", old);
    const FaultAnswer a = PostSoap({.workingDirectory = targetDir, .temporaryDirectory = tempDir}, "Upload",
                                   UploadEnvelope(c.arqFirst ? arq + data : data + arq));
    ExpectFault(a, "Stream write error");
    EXPECT_TRUE(Slurp(targetDir + "/t.bin") == old) << "old content damaged";
    EXPECT_EQ(Names(targetDir), std::set<std::string>{"t.bin"});
    EXPECT_EQ(Names(tempDir), std::set<std::string>{});
    // Needed by the next round, too: in the third case the small disk becomes the temporary
    // folder, and a t.bin left from the second would fail the check that it is empty.
    std::filesystem::remove(targetDir + "/t.bin");
  }
}

#ifdef _WIN32
// Starts the program for a POST of `length` bytes whose body comes through the returned
// pipe; its output goes nowhere.
struct Started {
  cgitest::detail::Handle process, input;
};
Started StartUpload(const Folders& folders, size_t length) {
  std::wstring environment;
  for (const std::string& entry :
       {std::string("REQUEST_METHOD=POST"), std::string("PATH_INFO=/soap/INorvoTransfer"),
        std::string("SERVER_PROTOCOL=HTTP/1.1"), std::string("CONTENT_TYPE=text/xml"),
        "CONTENT_LENGTH=" + std::to_string(length), std::string(cgitest::kTemporaryFolderVariable) + "=" +
        folders.temporary.Path()})
    environment += cgitest::detail::Wide(entry) + L'\0';
  wchar_t root[MAX_PATH];
  // The result is 0 when the variable is missing and at least MAX_PATH when the buffer is too
  // small, so both are left out.
  const DWORD n = GetEnvironmentVariableW(L"SystemRoot", root, MAX_PATH);
  if (n > 0 && n < MAX_PATH) environment += L"SystemRoot=" + std::wstring(root, n) + L'\0';
  // Each entry ends with a null character, and one more ends the whole block.
  environment += L'\0';

  cgitest::detail::ChildPipe in = cgitest::detail::MakePipe(true);
  // A child can use a standard handle only if that handle is inheritable, so NUL is opened with
  // these attributes.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  cgitest::detail::Handle nowhere(CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                              OPEN_EXISTING, 0, nullptr));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in.child.Get();
  startup.hStdOutput = nowhere.Get();
  startup.hStdError = nowhere.Get();
  const std::wstring exe = cgitest::detail::Wide(NORVO_EXE);
  // CreateProcessW may write to its command line, so it gets a buffer of its own. The quotes keep
  // a path with spaces in one piece.
  std::wstring commandLine = L"\"" + exe + L"\"";
  const std::wstring directory = cgitest::detail::Wide(folders.target.Path());
  PROCESS_INFORMATION info{};
  // The environment holds wide characters, which CREATE_UNICODE_ENVIRONMENT has to announce.
  if (!CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                      CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW, environment.data(), directory.c_str(), &startup,
                      &info))
    throw std::runtime_error("CreateProcessW failed: " + std::to_string(GetLastError()));
  CloseHandle(info.hThread);
  return {cgitest::detail::Handle(info.hProcess), std::move(in.parent)};
}
#endif

// The 16 MiB Upload that is cut half way, its Arq before or after its Data.
std::string KilledUploadBody(bool arqFirst) {
  const std::string arq = "<Arq>t.bin</Arq>";
  // 16 MiB make more than 22 million base64 characters, so half of the body ends well inside Data
  // whether Arq comes before or after it.
  const std::string data = "<Data>" + Base64Of(PatternBytes(16 << 20, 6)) + "</Data>";
  return UploadEnvelope(arqFirst ? arq + data : data + arq);
}

TEST(StreamedUpload, AProcessKilledHalfWayLeavesNothingBehind) {
#ifdef _WIN32
  // TerminateProcess in the middle of the body: the new content's file was marked for
  // deletion while it was written, so it goes with the process.
  for (bool arqFirst : {true, false}) {
    SCOPED_TRACE(arqFirst ? "Arq first" : "Data first");
    Folders folders;
    const std::string body = KilledUploadBody(arqFirst);
    // The full length is announced although only half is sent, so the program still expects more
    // when it is killed.
    Started program = StartUpload(folders, body.size());
    // A write to a pipe returns once the pipe holds its bytes, so by then the program has
    // read, and decoded, most of the half.
    const size_t half = body.size() / 2;
    for (size_t written = 0; written < half;) {
      DWORD put = 0;
      const DWORD chunk = static_cast<DWORD>(std::min<size_t>(half - written, 1 << 16));
      ASSERT_TRUE(WriteFile(program.input.Get(), body.data() + written, chunk, &put, nullptr)) << GetLastError();
      written += put;
    }
    ASSERT_TRUE(TerminateProcess(program.process.Get(), 9));
    // TerminateProcess only starts the ending; the folders may be looked at once the process is
    // really gone.
    ASSERT_EQ(WaitForSingleObject(program.process.Get(), 60000), WAIT_OBJECT_0);
    folders.ExpectOnlyTheTarget(folders.old);
  }
#else
  for (bool arqFirst : {true, false}) {
    SCOPED_TRACE(arqFirst ? "Arq first" : "Data first");
    Folders folders;
    const std::string body = KilledUploadBody(arqFirst);

    int in[2];
    // Both ends close on exec, but the copy that dup2 puts on descriptor 0 does not. The program
    // therefore holds no write end of its own input.
    ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
    const std::string tmpdir = "TMPDIR=" + folders.temporary.Path();
    const std::string length = "CONTENT_LENGTH=" + std::to_string(body.size());
    std::vector<std::string> envText = {"REQUEST_METHOD=POST", "PATH_INFO=/soap/INorvoTransfer",
                                        "SERVER_PROTOCOL=HTTP/1.1", "CONTENT_TYPE=text/xml", length, tmpdir};
    // The pointers lead into the strings of envText, which must neither change nor go away before
    // execve. A null pointer ends the list.
    std::vector<char*> envp;
    for (std::string& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);
    // An unprivileged user may not reach the build tree: it runs a copy it can reach.
    std::string exe = DropsRoot() ? cgitest::detail::ReachableCopy(NORVO_EXE) : NORVO_EXE;
    char* argv[] = {exe.data(), nullptr};
    signal(SIGPIPE, SIG_IGN);  // a program that ended early fails the write, not the test
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      dup2(in[0], 0);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      // The codes 125, 126 and 127 tell which step before or at execve failed.
      if (chdir(folders.target.Path().c_str()) != 0) _exit(126);
      // Groups go first and the user last, because after setuid the process no longer has the
      // right to change its groups.
      if (DropsRoot() && (setgroups(0, nullptr) != 0 || setgid(kUnprivilegedId) != 0 || setuid(kUnprivilegedId) != 0))
        _exit(125);
      execve(exe.c_str(), argv, envp.data());
      _exit(127);
    }
    // With no read end left in the test, a write fails if the program has ended, instead of
    // blocking on a full pipe.
    close(in[0]);
    // A blocking write returns once the pipe holds its last bytes, so by then the program
    // has read, and decoded, most of the half.
    const size_t half = body.size() / 2;
    size_t written = 0;
    while (written < half) {
      const ssize_t n = write(in[1], body.data() + written, half - written);
      ASSERT_GT(n, 0) << strerror(errno);
      written += static_cast<size_t>(n);
    }
    // The write end is still open here, so the program has not seen an end of input: the signal
    // stops it, not a short body.
    kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    close(in[1]);
    // Shows that the signal ended the program and that it had not already exited by itself.
    EXPECT_TRUE(WIFSIGNALED(status));
    folders.ExpectOnlyTheTarget(folders.old);
  }
#endif
}

}  // namespace
}  // namespace norvo::faults
