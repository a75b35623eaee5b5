// Fuzz target: multipart/related requests taken apart, and the multipart reply built from
// what was received. The first line of the input is the request's content type, the rest
// its body. Checked:
//   - the boundary and the split either succeed or fail with the multipart error;
//   - the envelope and every attachment are pieces of the body, and every attachment has
//     header lines;
//   - the reply that repeats the attachments, taken apart again, gives back the envelope
//     (with the line break the reply puts after it) and every attachment's bytes exactly.
//     This holds unless the request itself contains the reply's boundary text.
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "soap/MimeMessage.h"
#include "soap/ResponseBody.h"

using namespace norvo;
using namespace norvo::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input = AsText(data, size);
  const std::string contentType(TakeLine(input));
  const std::string original(input);

  (void)IsMultipartRelated(contentType);
  std::string boundary;
  try {
    boundary = MimeBoundary(contentType);
  } catch (const ESOAPMimeError&) {
    return 0;
  }
  FUZZ_CHECK(!boundary.empty() && boundary.find(';') == std::string::npos, "boundary '%s'",
             Printable(boundary).c_str());

  std::string envelope = original;
  std::vector<TMimePart> parts;
  try {
    parts = SplitMultipartRequest(envelope, boundary);
  } catch (const ESOAPMimeError&) {
    return 0;
  }
  FUZZ_CHECK(original.find(envelope) != std::string::npos, "envelope is not part of the body");
  for (const TMimePart& part : parts) {
    FUZZ_CHECK(!part.headers.empty(), "attachment without header lines");
    FUZZ_CHECK(original.find(part.content) != std::string::npos,
               "attachment is not part of the body");
  }

  if (AsText(data, size).find(kMimeBoundary) != std::string_view::npos) return 0;

  // The reply as the dispatcher builds it after a failed multipart call.
  std::vector<TReplyAttachment> received;
  for (const TMimePart& part : parts) {
    TReplyAttachment a;
    a.contentType = part.Header("Content-Type");
    a.transferEncoding = part.Header("Content-Transfer-Encoding");
    a.headers = part.headers;
    a.content = part.content;
    received.push_back(std::move(a));
  }
  TResponseBody body;
  body.Append(envelope);
  WrapMultipartReply(body, received);
  std::string reply = body.Text();

  std::vector<TMimePart> again = SplitMultipartRequest(reply, kMimeBoundary);
  FUZZ_CHECK(reply == envelope + "\r\n", "envelope of %zu bytes came back as %zu",
             envelope.size(), reply.size());
  FUZZ_CHECK(again.size() == parts.size(), "%zu attachments came back as %zu", parts.size(),
             again.size());
  for (size_t i = 0; i < parts.size(); ++i)
    FUZZ_CHECK(again[i].content == parts[i].content, "attachment %zu changed", i);
  return 0;
}
