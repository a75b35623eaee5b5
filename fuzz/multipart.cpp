// Fuzz target: multipart/related requests taken apart, and the multipart reply built from
// what was received. The first line of the input is the request's content type, the rest
// its body. Checked:
//   - the boundary and the split either succeed or fail with the multipart error;
//   - the envelope and every attachment are pieces of the body, and every attachment has
//     header lines;
//   - the body read in pieces of one and of seven bytes is taken apart exactly as the
//     whole body is, whatever falls across a read, also when the root part is pulled by
//     its reader a few bytes at a time;
//   - the reply that repeats the attachments, taken apart again, gives back the envelope
//     (with the line break the reply puts after it) and every attachment's bytes exactly.
//     This holds unless the request itself contains the reply's boundary text.
#include <algorithm>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "host/CGIStreams.h"
#include "soap/MimeMessage.h"
#include "soap/MultipartReader.h"
#include "soap/ResponseBody.h"

using namespace norvo;
using namespace norvo::fuzz;

namespace {

// The body handed out a few bytes per read.
class TPieces final : public TInputSource {
public:
  TPieces(std::string_view text, size_t piece) : text_(text), piece_(piece) {}
  size_t Read(char* buffer, size_t count) override {
    const size_t n = std::min({count, piece_, text_.size()});
    std::copy_n(text_.data(), n, buffer);
    text_.remove_prefix(n);
    return n;
  }

private:
  std::string_view text_;
  size_t piece_;
};

class TCollect final : public TMultipartReceiver {
public:
  std::string envelope;
  std::vector<TMimePart> parts;
  void RootContent(std::string_view bytes) override { envelope.append(bytes); }
  void BeginAttachment(TMimeHeaders headers) override { parts.push_back({std::move(headers), {}}); }
  void AttachmentContent(std::string_view bytes) override { parts.back().content.append(bytes); }
};

}  // namespace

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

  for (size_t piece : {size_t{1}, size_t{7}}) {
    TPieces input(original, piece);
    TCollect collect;
    ReadMultipartRequest(input, boundary, collect);
    FUZZ_CHECK(collect.envelope == envelope, "envelope differs when read %zu bytes at a time", piece);
    FUZZ_CHECK(collect.parts.size() == parts.size(), "%zu parts instead of %zu, %zu bytes at a time",
               collect.parts.size(), parts.size(), piece);
    for (size_t i = 0; i < parts.size(); ++i)
      FUZZ_CHECK(collect.parts[i].headers == parts[i].headers &&
                     collect.parts[i].content == parts[i].content,
                 "part %zu differs when read %zu bytes at a time", i, piece);
  }

  // The root part pulled by its reader, in reads of one and of five bytes, the rest pushed.
  for (size_t pull : {size_t{1}, size_t{5}}) {
    TPieces input(original, 7);
    TCollect collect;
    TMultipartReader reader(input, boundary);
    reader.Begin();
    char buffer[5];
    for (size_t n; (n = reader.ReadRoot(buffer, pull)) > 0;) collect.envelope.append(buffer, n);
    reader.ReadRest(collect);
    FUZZ_CHECK(collect.envelope == envelope, "envelope differs when pulled %zu bytes at a time", pull);
    FUZZ_CHECK(collect.parts.size() == parts.size(), "%zu parts instead of %zu, root pulled",
               collect.parts.size(), parts.size());
    for (size_t i = 0; i < parts.size(); ++i)
      FUZZ_CHECK(collect.parts[i].headers == parts[i].headers &&
                     collect.parts[i].content == parts[i].content,
                 "part %zu differs when the root is pulled %zu bytes at a time", i, pull);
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
