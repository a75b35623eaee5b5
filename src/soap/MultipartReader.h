// Takes a multipart/related request apart while it arrives: the body is read once, in
// pieces, and each part's content is handed on as it is read, so an attachment of any size
// never stands whole in memory. Header lines of the parts after the root are kept; those
// of the root part are only looked at.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "host/CGIStreams.h"
#include "soap/MimeHeaders.h"

namespace norvo {

// Receives the parts of a multipart body in order.
class TMultipartReceiver {
public:
  virtual ~TMultipartReceiver() = default;
  // A piece of the root part's content (the first part: the envelope).
  virtual void RootContent(std::string_view bytes) = 0;
  // A later part begins; it has at least one header line.
  virtual void BeginAttachment(TMimeHeaders headers) = 0;
  // A piece of the content of the part begun last.
  virtual void AttachmentContent(std::string_view bytes) = 0;
};

// Reads `body` to its end, splitting it at the delimiter "--" + boundary (at a line start,
// followed by "-", white space, a line break or the end). Parts are read up to the closing
// delimiter, the end of the body or a part without header lines; the line break before a
// delimiter belongs to the delimiter. ESOAPMimeError (MimeMessage.h) when the body holds no
// delimiter line.
void ReadMultipartRequest(TInputSource& body, std::string_view boundary,
                          TMultipartReceiver& receiver);

// The same in steps, so that the root part's content can be pulled by whoever reads it
// (the XML parser) while it arrives, and the later parts follow once it is done with it.
class TMultipartReader {
public:
  TMultipartReader(TInputSource& body, std::string_view boundary);
  ~TMultipartReader();
  TMultipartReader(const TMultipartReader&) = delete;
  TMultipartReader& operator=(const TMultipartReader&) = delete;

  // Passes the preamble and the root part's header lines. ESOAPMimeError when the body
  // holds no delimiter line.
  void Begin();
  // Up to `count` bytes of the root part's content; 0 at its end, at once when the message
  // has no root part. A failure of the body's source is raised again by ReadRest.
  std::size_t ReadRoot(char* buffer, std::size_t count);
  // Hands what is left of the root part's content to RootContent, then the later parts,
  // and reads the body to its end. Calls Begin if it has not been called.
  void ReadRest(TMultipartReceiver& receiver);

private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace norvo
