// HTTP through libcurl (see HttpSession.h).
#include "client/HttpSession.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "client/ClientErrors.h"

namespace norvo::client {
namespace {

// Large pieces in both directions: fewer calls per gigabyte.
constexpr long kBufferSize = 512 * 1024;
constexpr long kUploadBufferSize = 512 * 1024;

// Owns the request's header list. libcurl does not copy the list, so it has to live until the
// transfer ends.
struct HeaderList {
  curl_slist* list = nullptr;
  HeaderList() = default;
  HeaderList(const HeaderList&) = delete;
  HeaderList& operator=(const HeaderList&) = delete;
  ~HeaderList() { curl_slist_free_all(list); }
  void Add(const std::string& header) {
    // A failed append returns null and leaves the old list intact; assigning straight to list
    // would leak it.
    curl_slist* grown = curl_slist_append(list, header.c_str());
    if (!grown) throw std::bad_alloc();
    list = grown;
  }
};

std::string_view TrimLineEnd(std::string_view s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

}  // namespace

// The state of one request, handed to each callback as its user pointer. The handlers are borrowed
// from the caller of Post or Get and must outlive Perform. send stays null for Get, which installs
// no read callback.
struct HttpSession::Transfer {
  CURL* curl = nullptr;
  const BodySender* send = nullptr;
  const BodyReceiver* receive = nullptr;
  const TickHandler* tick = nullptr;
  HttpStatus status;
  std::exception_ptr error;  // thrown by a callback; curl was told to stop

  // libcurl's callbacks are C: exceptions are caught here and raised after the transfer.
  static std::size_t OnHeader(char* data, std::size_t, std::size_t n, void* self) {
    auto* t = static_cast<Transfer*>(self);
    std::string_view line(data, n);
    // A status line opens each response, and one request can bring several, such as 100 Continue
    // before 200. The later line replaces the earlier, and a Location from the earlier response is
    // forgotten.
    if (line.rfind("HTTP/", 0) == 0) {
      t->status.line = TrimLineEnd(line);
      t->status.location.clear();
    } else if (line.size() > 9 && strncasecmp(line.data(), "location:", 9) == 0) {
      // "location:" is 9 characters long, so the value starts at index 9. Header names are
      // compared without regard to case.
      std::string_view value = TrimLineEnd(line.substr(9));
      while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
      t->status.location = value;
    }
    // Any other count would make libcurl end the transfer.
    return n;
  }

  static std::size_t OnWrite(char* data, std::size_t, std::size_t n, void* self) {
    auto* t = static_cast<Transfer*>(self);
    try {
      // Fetched before the receiver runs, so it can tell the wanted document from an error page at
      // the first piece.
      curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &t->status.code);
      (*t->receive)(t->status, std::string_view(data, n));
      return n;
    } catch (...) {
      t->error = std::current_exception();
      return 0;  // not n: the transfer ends with CURLE_WRITE_ERROR
    }
  }

  // The sender returns how many bytes it wrote to out; 0 tells libcurl the body is over.
  static std::size_t OnRead(char* out, std::size_t size, std::size_t n, void* self) {
    auto* t = static_cast<Transfer*>(self);
    try {
      return (*t->send)(out, size * n);
    } catch (...) {
      t->error = std::current_exception();
      return CURL_READFUNC_ABORT;
    }
  }

  // libcurl also calls this about once a second while nothing moves, so an interrupt is noticed on
  // a stalled connection too. Totals are 0 while unknown.
  static int OnProgress(void* self, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal,
                        curl_off_t ulNow) {
    auto* t = static_cast<Transfer*>(self);
    auto count = [](curl_off_t n) { return n > 0 ? static_cast<std::uint64_t>(n) : 0; };
    try {
      if ((*t->tick)({count(dlTotal), count(dlNow), count(ulTotal), count(ulNow)})) return 0;
      // A handler that returns false leaves the same way as one that throws, so Perform needs a
      // single path for both.
      t->error = std::make_exception_ptr(Interrupted());
    } catch (...) {
      t->error = std::current_exception();
    }
    // Nonzero makes libcurl abort the transfer.
    return 1;
  }
};

// One handle serves the whole session, so a later request can reuse an open connection.
HttpSession::HttpSession(HttpSettings settings)
    : settings_(std::move(settings)), curl_(curl_easy_init()) {
  if (!curl_) throw TransportError("cannot start libcurl");
}

HttpSession::~HttpSession() { curl_easy_cleanup(curl_); }

// Sets what Post and Get have in common and runs the transfer. The caller must first have reset
// the handle and chosen the method. Throws what a callback threw, or TransportError when libcurl
// itself fails.
HttpStatus HttpSession::Perform(const std::string& url, Transfer& t) {
  CURL* c = curl_;
  t.curl = c;
  char errorText[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
  // Keeps libcurl from using signals for its timeouts; the program has handlers of its own.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  // A redirect comes back as an ordinary status, with its target in status.location.
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, settings_.connectTimeout);
  // Not an overall limit, which a large file would exceed: give up when less than one
  // byte a second moved for the idle time.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  // With 60, a transfer of many hours goes on as long as bytes move, and one that stalls for a
  // minute ends.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, settings_.idleTimeout);
  curl_easy_setopt(c, CURLOPT_BUFFERSIZE, kBufferSize);
  curl_easy_setopt(c, CURLOPT_UPLOAD_BUFFERSIZE, kUploadBufferSize);
  curl_easy_setopt(c, CURLOPT_USERAGENT, "norvo/1");
  // A user given on the command line shuts .netrc out. In the other branch OPTIONAL lets
  // credentials in the URL go before the file's.
  if (!settings_.user.empty()) {
    curl_easy_setopt(c, CURLOPT_USERPWD, settings_.user.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
  } else {
    curl_easy_setopt(c, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_OPTIONAL));
    if (!settings_.netrcFile.empty())
      curl_easy_setopt(c, CURLOPT_NETRC_FILE, settings_.netrcFile.c_str());
  }
  if (!settings_.caFile.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, settings_.caFile.c_str());
  // The first option drops the check of the certificate chain, the second the check that the
  // certificate names this host.
  if (settings_.insecure) {
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 0L);
  }
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &Transfer::OnWrite);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  // Despite its name, this has to be 0 for the progress callback to be called at all.
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &Transfer::OnProgress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);

  const CURLcode result = curl_easy_perform(c);
  // Asked again because a response without a body never reaches OnWrite.
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &t.status.code);
  // Comes before the result check: after a callback stopped the transfer, libcurl reports only a
  // general write or abort error, which would hide the real cause.
  if (t.error) std::rethrow_exception(t.error);
  if (result != CURLE_OK) {
    const std::string why =
        errorText[0] ? std::string(TrimLineEnd(errorText)) : curl_easy_strerror(result);
    throw TransportError(url + ": " + why);
  }
  // A 404 or 500 also arrives here, since libcurl counts it as a completed transfer; callers must
  // look at the code.
  return t.status;
}

HttpStatus HttpSession::Post(const std::string& url, std::string_view soapAction,
                             std::uint64_t size, const BodySender& send,
                             const BodyReceiver& receive, const TickHandler& tick) {
  HeaderList headers;
  headers.Add("Content-Type: text/xml; charset=utf-8");
  // SOAP 1.1 wants the action's value inside double quotes.
  headers.Add("SOAPAction: \"" + std::string(soapAction) + "\"");
  Transfer t;
  t.send = &send;
  t.receive = &receive;
  t.tick = &tick;
  // Clears the options of an earlier request, so a Get after a Post does not inherit its headers
  // or body. Open connections survive the reset.
  curl_easy_reset(curl_);
  curl_easy_setopt(curl_, CURLOPT_POST, 1L);
  // Gives the request a Content-Length, so the sender must supply exactly this many bytes.
  curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(size));
  curl_easy_setopt(curl_, CURLOPT_READFUNCTION, &Transfer::OnRead);
  curl_easy_setopt(curl_, CURLOPT_READDATA, &t);
  curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, headers.list);
  return Perform(url, t);
}

HttpStatus HttpSession::Get(const std::string& url, const BodyReceiver& receive,
                            const TickHandler& tick) {
  Transfer t;
  t.receive = &receive;
  t.tick = &tick;
  curl_easy_reset(curl_);
  curl_easy_setopt(curl_, CURLOPT_HTTPGET, 1L);
  return Perform(url, t);
}

}  // namespace norvo::client
