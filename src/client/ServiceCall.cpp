// One SOAP call over HTTP (see ServiceCall.h).
#include "client/ServiceCall.h"

#include <algorithm>
#include <cstring>

#include "client/ClientErrors.h"
#include "client/ContractNames.h"

namespace norvo::client {
namespace {

bool IsRedirect(long code) { return code >= 300 && code < 400; }

}  // namespace

TransportError HttpFailure(const std::string& url, const HttpStatus& status) {
  if (IsRedirect(status.code))
    return TransportError(url + ": the server redirects to \"" + status.location +
                          "\"; norvo does not follow redirects, give that address instead");
  // Falls back to the bare number, such as "HTTP 502", when no status line was kept.
  std::string message = url + ": the server answered \"" +
                        (status.line.empty() ? "HTTP " + std::to_string(status.code) : status.line) + "\"";
  if (status.code == 401) message += "; give --user NAME:PASSWORD or a ~/.netrc entry for the host";
  return TransportError(message);
}

void CallService(HttpSession& session, const std::string& endpoint, std::string_view operation,
                 std::uint64_t size, const BodySender& send, AnswerReader& reader,
                 const TickHandler& tick) {
  HttpStatus last;
  const BodyReceiver receive = [&](const HttpStatus& status, std::string_view piece) {
    // Kept outside the receiver because Post returns no status when it throws; the handler below
    // then has only this copy.
    last = status;
    // Thrown before the reader sees the piece, so a redirect's HTML page is not reported as a
    // broken envelope.
    if (IsRedirect(status.code)) throw HttpFailure(endpoint, status);
    try {
      reader.Feed(piece);
    } catch (const TransportError& e) {
      throw TransportError(endpoint + ": " + e.what());
    }
  };
  HttpStatus status;
  try {
    status = session.Post(endpoint, SoapActionOf(operation), size, send, receive, tick);
  } catch (const TransportError&) {
    // An answer that is no envelope says more by its status, when that is not 200.
    if (last.code != 0 && last.code != 200) throw HttpFailure(endpoint, last);
    throw;
  }
  // A redirect without a body never reaches the receiver, so it is caught here.
  if (IsRedirect(status.code)) throw HttpFailure(endpoint, status);
  try {
    reader.Finish();  // a fault is raised here, whatever the status (500 is usual)
  } catch (const TransportError& e) {
    if (status.code != 200) throw HttpFailure(endpoint, status);
    throw TransportError(endpoint + ": " + e.what());
  }
  // Even a complete envelope without a fault is not accepted under another status.
  if (status.code != 200) throw HttpFailure(endpoint, status);
}

void CallService(HttpSession& session, const std::string& endpoint, std::string_view operation,
                 const std::string& request, AnswerReader& reader, const TickHandler& tick) {
  std::size_t sent = 0;
  const BodySender send = [&](char* out, std::size_t capacity) {
    // Returns 0 once everything is sent, which ends the body: 700 bytes with a capacity of 512 go
    // out as 512, 188 and 0.
    const std::size_t n = std::min(capacity, request.size() - sent);
    std::memcpy(out, request.data() + sent, n);
    sent += n;
    return n;
  };
  // Passing a size and a sender selects the other overload, so both kinds of request share one
  // handling of errors.
  CallService(session, endpoint, operation, request.size(), send, reader, tick);
}

}  // namespace norvo::client
