// multipart/related messages of the SOAP endpoint: taking a request apart into its root
// envelope and attachments, and wrapping a reply around an envelope.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Exception.h"
#include "soap/MimeHeaders.h"
#include "soap/ResponseBody.h"
#include "xml/XmlTextProducer.h"

namespace norvo {

// A multipart request that cannot be taken apart.
NORVO_DECLARE_EXCEPTION(ESOAPMimeError, Exception);

// The boundary of every multipart reply and the identifier of its root part.
inline constexpr char kMimeBoundary[] = "MIME_boundary";
inline constexpr char kMimeRootPartId[] = "http://www.norvotransfer.net/rootpart.xml";

// Whether a content type asks for the multipart form: its first 17 characters are
// exactly "multipart/related".
bool IsMultipartRelated(std::string_view contentType) noexcept;

// The text after "boundary=" up to the next ";", unchanged (quotes stay).
// ESOAPMimeError when there is none.
std::string MimeBoundary(std::string_view contentType);

// One part after the root part, as received.
struct TMimePart {
  TMimeHeaders headers;  // name, value, in order
  std::string content;

  // The value of the first header of that name (any letter case), or empty.
  std::string Header(std::string_view name) const;
};

// Takes `body` apart at the delimiter "--" + boundary, in memory (ReadMultipartRequest in
// MultipartReader.h does it as the body arrives). Leaves the content of the first part
// (the envelope) in `body` and returns the later parts. Parts are read up to the closing
// delimiter, the end of the body or a part without header lines. ESOAPMimeError when the
// body holds no delimiter line.
std::vector<TMimePart> SplitMultipartRequest(std::string& body, std::string_view boundary);

// A received attachment as a reply repeats it.
struct TReplyAttachment {
  TMimeHeaders headers;                                      // received, in order
  std::string contentType;                                   // "" when it had none
  std::string transferEncoding;                              // "" when it had none
  std::string content;
  // When set, the content is read from here while the reply is sent, and `content` is
  // not used: a large attachment is repeated without being held.
  std::shared_ptr<const XmlPullTextProducer> source;
};

// Wraps `envelope` (the reply built so far) as the root part of a multipart reply, with
// the attachments between the envelope and the closing delimiter. Takes their content.
void WrapMultipartReply(TResponseBody& envelope, std::vector<TReplyAttachment>& attachments);

// "multipart/related; boundary=...; start=\"<root id>\"".
std::string MultipartReplyContentType();

}  // namespace norvo
