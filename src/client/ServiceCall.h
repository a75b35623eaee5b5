// One SOAP call over HTTP: the request goes out from a sender, the answer goes into an
// AnswerReader as it arrives, and what went wrong is told apart: a fault (FaultError), an
// HTTP status or redirect, a connection failure, or an answer that is not an envelope
// (TransportError).
#pragma once

#include <string>
#include <string_view>

#include "client/AnswerReader.h"
#include "client/ClientErrors.h"
#include "client/HttpSession.h"

namespace norvo::client {

// Posts `size` bytes from `send` as the call of `operation` to `endpoint` and reads the
// complete answer with `reader` (Finish included).
void CallService(HttpSession& session, const std::string& endpoint, std::string_view operation,
                 std::uint64_t size, const BodySender& send, AnswerReader& reader,
                 const TickHandler& tick);

// The same for a request held whole (the small calls).
void CallService(HttpSession& session, const std::string& endpoint, std::string_view operation,
                 const std::string& request, AnswerReader& reader, const TickHandler& tick);

// The TransportError for an answer other than 200 OK from `url`.
TransportError HttpFailure(const std::string& url, const HttpStatus& status);

}  // namespace norvo::client
