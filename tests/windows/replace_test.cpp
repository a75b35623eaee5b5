// Upload replaces a file only when the new content is complete: while another process
// holds the old file it fails and keeps it whole, and a process killed half-way through an
// upload leaves neither a changed file nor its temporary file behind.
#include "windows/WindowsCgi.h"

#include <chrono>
#include <thread>

using namespace norvo::wintest;

namespace {

// Starts the program with an Upload whose body is announced whole but sent only in part,
// and kills it once it has read that part: the pipe holds 64 KiB, so by then the decoder
// has written megabytes into the temporary file. Returns whether the part was read.
// (Wine's listing does not show a file marked for deletion, so the temporary file itself
// cannot be watched for.)
bool KillHalfWayThroughUpload(const TempDir& dir, const std::string& target, size_t size) {
  const SoapCall call = UploadCall(target, std::string(size, 'u'));
  const std::string env = "REQUEST_METHOD=POST\nPATH_INFO=/soap/INorvoTransfer\nSERVER_PROTOCOL=HTTP/1.1\n"
                          "CONTENT_TYPE=text/xml\nCONTENT_LENGTH=" + std::to_string(call.body.size()) +
                          "\nHTTP_SOAPACTION=" + call.action + "\n";
  std::wstring block;
  for (char ch : env) block += ch == '\n' ? L'\0' : static_cast<wchar_t>(ch);
  wchar_t root[MAX_PATH];
  const DWORD n = GetEnvironmentVariableW(L"SystemRoot", root, MAX_PATH);
  block += L"SystemRoot=" + std::wstring(root, n) + L'\0' + L'\0';

  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE read = nullptr, write = nullptr, nul = CreateFileW(L"NUL", GENERIC_WRITE, 0, &inherit, OPEN_EXISTING, 0, nullptr);
  EXPECT_TRUE(CreatePipe(&read, &write, &inherit, 1 << 16));
  SetHandleInformation(write, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = read;
  startup.hStdOutput = nul;
  startup.hStdError = nul;
  std::wstring exe = Wide(NORVO_EXE), commandLine = L"\"" + exe + L"\"";
  const std::wstring folder = Wide(dir.Path());
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                      block.data(), folder.c_str(), &startup, &info)) {
    ADD_FAILURE() << "CreateProcessW failed: " << GetLastError();
    return false;
  }
  CloseHandle(read);
  CloseHandle(nul);
  // Two thirds of the body: the decoder has written part of the new content.
  const size_t part = call.body.size() * 2 / 3;
  size_t sent = 0;
  while (sent < part) {
    DWORD put = 0;
    if (!WriteFile(write, call.body.data() + sent, static_cast<DWORD>(std::min<size_t>(part - sent, 1 << 16)), &put, nullptr)) break;
    sent += put;
  }
  // Still running: it waits for the rest of the body.
  const bool readPart = sent == part && WaitForSingleObject(info.hProcess, 0) == WAIT_TIMEOUT;
  TerminateProcess(info.hProcess, 9);
  WaitForSingleObject(info.hProcess, INFINITE);
  CloseHandle(write);
  CloseHandle(info.hProcess);
  CloseHandle(info.hThread);
  return readPart;
}

}  // namespace

TEST(WindowsReplace, HeldOldFileStaysWholeAndNothingIsLeft) {
  TempDir dir("norvo-win-replace");
  const std::string path = dir / "target.txt";
  Spit(path, "old content");
  {
    // A reader that lets others read, write and delete: the upload's own share mode 0
    // still cannot open the file, so it never starts replacing it.
    HeldFile held(path, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    ASSERT_TRUE(held.Held());
    EXPECT_EQ(FaultText(Post(UploadCall(path, "new content"))),
              "Cannot create file \"" + path + "\". " + SystemText(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(Slurp(path), "old content");
  }
  EXPECT_EQ(FolderNames(dir.Path()), std::set<std::string>{"target.txt"});
  EXPECT_EQ(FaultText(Post(UploadCall(path, "new content"))), "");
  EXPECT_EQ(Slurp(path), "new content");
  EXPECT_EQ(FolderNames(dir.Path()), std::set<std::string>{"target.txt"});
}

TEST(WindowsReplace, KillHalfWayThroughUploadLeavesNothingBehind) {
  TempDir dir("norvo-win-kill");
  struct Case { const char* what; bool existing; };
  for (const Case& c : {Case{"new file", false}, Case{"existing file", true}}) {
    SCOPED_TRACE(c.what);
    const std::string path = dir / "target.bin";
    if (c.existing) Spit(path, "old content");
    EXPECT_TRUE(KillHalfWayThroughUpload(dir, path, 8 << 20)) << "the program did not read the first part";
    // The temporary file goes with the killed process (FILE_FLAG_DELETE_ON_CLOSE); the
    // system may take a moment to close the handles of a process it ended.
    std::set<std::string> left;
    for (int i = 0; i < 250 && (left = FolderNames(dir.Path())).size() > (c.existing ? 1u : 0u); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (c.existing) {
      EXPECT_EQ(left, std::set<std::string>{"target.bin"});
      EXPECT_EQ(Slurp(path), "old content");
    } else {
      EXPECT_EQ(left, std::set<std::string>{});
    }
  }
}
