// The standard output sink and the CGI variables as the process hands them over.
#include <gtest/gtest.h>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

#include <string>
#include <thread>
#include <vector>

#include "host/CGIEnvironment.h"
#include "host/CGIStreams.h"

namespace norvo {
namespace {

#ifdef _WIN32
// The C runtime's descriptors, in binary mode as the program's own.
int MakePipe(int fds[2]) { return _pipe(fds, 1 << 16, _O_BINARY); }
int ReadFd(int fd, char* buffer, unsigned size) { return _read(fd, buffer, size); }
void CloseFd(int fd) { _close(fd); }
#else
int MakePipe(int fds[2]) { return ::pipe(fds); }
ssize_t ReadFd(int fd, char* buffer, std::size_t size) { return ::read(fd, buffer, size); }
void CloseFd(int fd) { ::close(fd); }
#endif

// Everything written through a TFdOutput into a pipe, read back whole.
std::string ThroughPipe(const std::vector<std::size_t>& pieces) {
  int fds[2];
  EXPECT_EQ(MakePipe(fds), 0);
  std::string received;
  std::thread reader([&] {
    char buffer[65536];
    long n;
    while ((n = ReadFd(fds[0], buffer, sizeof buffer)) > 0) received.append(buffer, std::size_t(n));
  });
  {
    TFdOutput out(fds[1]);
    char next = 'a';
    for (std::size_t size : pieces) {
      std::string piece(size, next);
      next = next == 'z' ? 'a' : char(next + 1);
      out.Write(piece.data(), piece.size());
    }
    out.Flush();
  }
  CloseFd(fds[1]);
  reader.join();
  CloseFd(fds[0]);
  return received;
}

// Small pieces are held, large ones go out directly, and the room grows from a page to
// its full size on the way: the bytes arrive in order whatever the mix.
TEST(FdOutput, EveryMixOfPieceSizesArrivesInOrder) {
  const std::vector<std::vector<std::size_t>> cases = {
      {100},
      {100, 8192, 8192, 8192, 8192, 8192, 8192, 8192, 8192, 8192},
      {4000, 200, 16384, 3, 70000, 1},
      {70000},
      {1, 4031, 1, 4032, 65535, 65536, 65537},
  };
  for (const auto& pieces : cases) {
    std::string expected;
    char next = 'a';
    for (std::size_t size : pieces) {
      expected.append(size, next);
      next = next == 'z' ? 'a' : char(next + 1);
    }
    EXPECT_EQ(ThroughPipe(pieces), expected) << pieces.size() << " pieces";
  }
}

TEST(CGIEnvironment, BorrowedVariablesMatchExactlyFirstThenWithoutCase) {
  char a[] = "CONTENT_TYPE=text/xml";
  char b[] = "content_length=12";
  char c[] = "NO_EQUALS_SIGN";
  char d[] = "Content_Length=7";
  char e[] = "EMPTY=";
  char* entries[] = {a, b, c, d, e, nullptr};
  const TCGIEnvironment env = TCGIEnvironment::Borrowing(entries);
  EXPECT_EQ(env.Get("CONTENT_TYPE"), "text/xml");
  EXPECT_EQ(env.Get("Content_Length"), "7");  // exact beats the earlier folded match
  EXPECT_EQ(env.Get("CONTENT_LENGTH"), "12");  // first folded match
  EXPECT_EQ(env.Get("NO_EQUALS_SIGN"), "");
  EXPECT_EQ(env.Get("EMPTY"), "");
  EXPECT_EQ(env.Get("MISSING"), "");
  EXPECT_EQ(env.Get(""), "");
  EXPECT_EQ(TCGIEnvironment::Borrowing(nullptr).Get("X"), "");
}

}  // namespace
}  // namespace norvo
