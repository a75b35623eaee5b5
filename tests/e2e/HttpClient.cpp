// A small HTTP/1.1 client over a raw loopback socket (see HttpClient.h).
#include "e2e/HttpClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace norvo::e2e {
namespace {

// Sends a request over one loopback TCP connection, collects every byte until the server closes it
// and splits them into status line, headers and body. HttpGet and HttpPost go through HttpRequest,
// which builds the request text, passes it to HttpExchange and gives the bytes received to
// ParseHttpResponse. The end of the connection marks the end of an answer, so a request has to
// make the server close; HttpRequest asks for that with its default Connection header. Socket owns
// the descriptor and closes it on every way out of HttpExchange, exceptions included.
class Socket {
public:
  explicit Socket(int fd) : fd_(fd) {}
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  ~Socket() {
    if (fd_ >= 0) close(fd_);
  }
  int fd() const { return fd_; }

private:
  int fd_;
};

// Takes the error text from errno, so it has to be called straight after the failing call, before
// another one can overwrite it.
std::runtime_error Failure(const std::string& what) {
  return std::runtime_error(what + ": " + strerror(errno));
}

// The result is a view into the caller's characters and lives no longer than they do;
// ParseHttpResponse copies it into a string at once.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Removes chunked framing: hex size [;ext] CRLF data CRLF ... 0 CRLF [trailers] CRLF.
std::string Dechunk(std::string_view in) {
  std::string out;
  for (;;) {
    size_t eol = in.find("\r\n");
    if (eol == std::string_view::npos) throw std::runtime_error("chunked body: no size line");
    // stoul stops at the first character that is no hex digit, which skips an extension: "1a;x=1"
    // gives 26. A line that doesn't start with a number throws std::invalid_argument.
    size_t size = std::stoul(std::string(in.substr(0, eol)), nullptr, 16);
    in.remove_prefix(eol + 2);
    // The chunk of size zero ends the body; trailers behind it are not looked at.
    if (size == 0) return out;
    // The two extra bytes are the CR LF behind the data: a chunk of 5 bytes needs 7 left in the
    // input.
    if (in.size() < size + 2) throw std::runtime_error("chunked body: chunk cut short");
    out.append(in.substr(0, size));
    in.remove_prefix(size + 2);
  }
}

}  // namespace

// Folds only the ASCII letters, independent of the locale; other bytes must be equal.
// "Content-Length" and "content-length" match.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::optional<std::string> HttpResponse::Header(std::string_view name) const {
  for (const auto& [n, v] : headers)
    if (SameName(n, name)) return v;
  return std::nullopt;
}

size_t HttpResponse::HeaderCount(std::string_view name) const {
  size_t count = 0;
  // The bool adds 0 or 1, so a repeated header shows up here, while Header() returns just its
  // first value.
  for (const auto& h : headers) count += SameName(h.first, name);
  return count;
}

std::string HttpExchange(int port, std::string_view request) {
  Socket s(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (s.fd() < 0) throw Failure("socket");
  // The limit holds for a single blocking call, not for the whole exchange: a server that keeps
  // sending a little may take longer than 30 s in total.
  timeval timeout{30, 0};
  setsockopt(s.fd(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  setsockopt(s.fd(), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(uint16_t(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(s.fd(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
    throw Failure("connect to port " + std::to_string(port));
  // send may accept only a part, so each round goes on behind the bytes already taken.
  // MSG_NOSIGNAL turns a closed connection into EPIPE, handled below, where SIGPIPE would end the
  // test process.
  for (size_t sent = 0; sent < request.size();) {
    ssize_t n = send(s.fd(), request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      // The server may answer and close before it has read everything (an error answer).
      if (errno == EPIPE || errno == ECONNRESET) break;
      throw Failure("send");
    }
    sent += size_t(n);
  }
  std::string received;
  char buffer[65536];
  for (;;) {
    ssize_t n = recv(s.fd(), buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    // A server that closes with request bytes still unread can cause a reset after its answer.
    // With bytes in hand that counts as the end; with none it is an error.
    if (n < 0 && errno == ECONNRESET && !received.empty()) break;
    if (n < 0) throw Failure("receive from port " + std::to_string(port));
    if (n == 0) break;
    received.append(buffer, size_t(n));
  }
  return received;
}

HttpResponse ParseHttpResponse(std::string raw, bool headRequest) {
  HttpResponse r;
  // The views below point into r.raw, so it must get its final content first and stay unchanged
  // until the parts are copied out.
  r.raw = std::move(raw);
  std::string_view all(r.raw);
  size_t end = all.find("\r\n\r\n");
  if (end == std::string_view::npos)
    throw std::runtime_error("no complete header block in answer: " + r.raw.substr(0, 200));
  // head keeps the CR LF of its last line, so each search for a line end below succeeds, while
  // rest starts behind the blank line. For "HTTP/1.1 200 OK", "A: b" and the body "hi", end is 21,
  // head has 23 bytes and rest starts at 25.
  std::string_view head = all.substr(0, end + 2), rest = all.substr(end + 4);

  size_t eol = head.find("\r\n");
  r.statusLine = std::string(head.substr(0, eol));
  head.remove_prefix(eol + 2);
  std::string_view line(r.statusLine);
  size_t sp1 = line.find(' ');
  if (sp1 == std::string_view::npos) throw std::runtime_error("bad status line: " + r.statusLine);
  r.version = std::string(line.substr(0, sp1));
  // The reason may be missing. "HTTP/1.1 404 Not Found" gives sp1 = 8 and sp2 = 12, so three
  // characters are the code. For "HTTP/1.1 200" sp2 is npos, the huge length is cut at the end of
  // the line and the reason stays empty.
  size_t sp2 = line.find(' ', sp1 + 1);
  r.status = std::stoi(std::string(line.substr(sp1 + 1, sp2 - sp1 - 1)));
  r.reason = sp2 == std::string_view::npos ? "" : std::string(line.substr(sp2 + 1));

  while (!head.empty()) {
    eol = head.find("\r\n");
    std::string_view h = head.substr(0, eol);
    head.remove_prefix(eol + 2);
    size_t colon = h.find(':');
    if (colon == std::string_view::npos) throw std::runtime_error("bad header line");
    r.headers.emplace_back(std::string(h.substr(0, colon)), std::string(Trim(h.substr(colon + 1))));
  }

  // These answers end with their headers even if they name a Content-Length, as one to HEAD may.
  // They must be sorted out first, or the length check below would throw.
  const bool noBody = headRequest || r.status / 100 == 1 || r.status == 204 || r.status == 304;
  std::optional<std::string> te = r.Header("Transfer-Encoding");
  std::optional<std::string> length = r.Header("Content-Length");
  if (noBody) {
    r.body.clear();
  } else if (te && SameName(*te, "chunked")) {
    r.chunked = true;
    r.body = Dechunk(rest);
  } else if (length) {
    size_t n = std::stoul(*length);
    if (rest.size() < n)
      throw std::runtime_error("body shorter than its Content-Length: " +
                               std::to_string(rest.size()) + " < " + *length);
    // Bytes beyond the stated length are left out of body but can still be seen in raw.
    r.body = std::string(rest.substr(0, n));
  } else {
    // With neither chunks nor a length, the body is whatever came before the connection closed.
    r.body = std::string(rest);
  }
  return r;
}

HttpResponse HttpRequest(int port, std::string_view method, std::string_view target,
                         const HttpHeaders& headers, std::string_view body) {
  // Lets a header from the caller replace the default of the same name, whatever its case, so that
  // neither is sent twice.
  auto given = [&](std::string_view name) {
    for (const auto& h : headers)
      if (SameName(h.first, name)) return true;
    return false;
  };
  std::string request = std::string(method) + " " + std::string(target) + " HTTP/1.1\r\n";
  if (!given("Host")) request += "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
  if (!given("Connection")) request += "Connection: close\r\n";
  for (const auto& [name, value] : headers) request += name + ": " + value + "\r\n";
  // A POST or PUT without a body still states its length, as "Content-Length: 0"; a GET without a
  // body sends none.
  const bool wantsLength = !body.empty() || method == "POST" || method == "PUT";
  if (wantsLength && !given("Content-Length") && !given("Transfer-Encoding"))
    request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  request += "\r\n";
  request += body;
  return ParseHttpResponse(HttpExchange(port, request), method == "HEAD");
}

HttpResponse HttpGet(int port, std::string_view target, const HttpHeaders& headers) {
  return HttpRequest(port, "GET", target, headers);
}

HttpResponse HttpPost(int port, std::string_view target, const HttpHeaders& headers,
                      std::string_view body) {
  return HttpRequest(port, "POST", target, headers, body);
}

}  // namespace norvo::e2e
