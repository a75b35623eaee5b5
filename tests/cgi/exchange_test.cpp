// The CGI exchange through the real executable: body reading, bad input, raw output.
#include <gtest/gtest.h>

#include "cgi/CgiRun.h"
#include "cgi/RouteAnswers.h"

using namespace norvo::cgitest;

TEST(Exchange, WithoutContentLengthStdinIsNotRead) {
  // Standard input stays open: a program that read it would wait until the timeout.
  for (const char* length : {"", "0", "-1", "ten", "12abc"}) {
    SCOPED_TRACE(length);
    CgiOptions options;
    options.keepStdinOpen = true;
    options.timeoutMs = 20000;
    const CgiResult r =
        RunCgi(CgiRequestEnv("POST", "/soap", {{"CONTENT_LENGTH", length}}), "", options);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(AnsweredBy(ParseCgiOutput(r.out), Route::SoapDispatcher));
  }
}

TEST(Exchange, ShortBodyIsAnswered) {
  CgiOptions options;
  options.timeoutMs = 20000;
  const CgiResult r =
      RunCgi(CgiRequestEnv("POST", "/soap", {{"CONTENT_LENGTH", "100000"}}), "only a little", options);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(AnsweredBy(ParseCgiOutput(r.out), Route::SoapDispatcher));
}

TEST(Exchange, ReadsNoMoreThanContentLength) {
  // Input stays open after the announced bytes: reading past them would hang.
  CgiOptions options;
  options.keepStdinOpen = true;
  options.timeoutMs = 20000;
  const CgiResult r = RunCgi(CgiRequestEnv("POST", "/soap", {{"CONTENT_LENGTH", "5"}}), "12345", options);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 0);
}

TEST(Exchange, LargeBodyDoesNotDeadlock) {
  const std::string body(24u << 20, 'b');
  const CgiResult r = RunCgi(
      CgiRequestEnv("POST", "/soap/INorvoTransfer", {{"CONTENT_LENGTH", std::to_string(body.size())}}),
      body);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.stdinWritten, body.size());
  EXPECT_TRUE(AnsweredBy(ParseCgiOutput(r.out), Route::SoapDispatcher));
}

TEST(Exchange, EmptyProtocolGivesBodyOnly) {
  const CgiResult r = RunCgi(CgiRequestEnv("GET", "/", {{"SERVER_PROTOCOL", ""}}), "");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(IsServiceInfoPageBody(r.out)) << r.out.substr(0, 200);
}

TEST(Exchange, EmptyEnvironmentIsStillAnswered) {
  const CgiResult r = RunCgi({}, "ignored input");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(IsServiceInfoPageBody(r.out)) << r.out.substr(0, 200);
  EXPECT_EQ(r.err, "");
}

#ifdef _WIN32
TEST(Exchange, ReaderGoneStillExitsZero) {
  // Standard output is a pipe whose reading end is already closed: every write fails
  // (ERROR_NO_DATA). The program must still end normally with exit code 0.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE read = nullptr, write = nullptr;
  ASSERT_TRUE(CreatePipe(&read, &write, &inherit, 0));
  CloseHandle(read);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = write;
  std::wstring exe = detail::Wide(NORVO_EXE), commandLine = L"\"" + exe + L"\"";
  wchar_t env[] = L"REQUEST_METHOD=GET\0PATH_INFO=/\0SERVER_PROTOCOL=HTTP/1.1\0";
  PROCESS_INFORMATION info{};
  ASSERT_TRUE(CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                             CREATE_UNICODE_ENVIRONMENT, env, nullptr, &startup, &info));
  CloseHandle(write);
  ASSERT_EQ(WaitForSingleObject(info.hProcess, 60000), WAIT_OBJECT_0);
  DWORD code = 1;
  GetExitCodeProcess(info.hProcess, &code);
  EXPECT_EQ(code, 0u);
  CloseHandle(info.hProcess);
  CloseHandle(info.hThread);
}
#else
TEST(Exchange, ReaderGoneStillExitsZero) {
  // Standard output is a pipe whose reading end is already closed: every write fails
  // with EPIPE. The program must still end normally with status 0, not by SIGPIPE.
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  close(p[0]);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    signal(SIGPIPE, SIG_DFL);  // as a web server would start it, whatever this process does
    dup2(p[1], 1);
    char exe[] = NORVO_EXE;
    char* argv[] = {exe, nullptr};
    char method[] = "REQUEST_METHOD=GET", path[] = "PATH_INFO=/", proto[] = "SERVER_PROTOCOL=HTTP/1.1";
    char* envp[] = {method, path, proto, nullptr};
    execve(exe, argv, envp);
    _exit(127);
  }
  close(p[1]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}
#endif
