// The attachments of a multipart request as the decoder sees them: a byte-array parameter
// whose href names an attachment ("cid:" and its Content-ID) takes that attachment's
// bytes, read from its file.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "soap/AttachmentFile.h"
#include "soap/MimeHeaders.h"

namespace norvo {

struct TReceivedAttachment {
  std::string contentId;         // "Content-ID" as received, "" when it had none
  std::string contentLocation;   // "Content-Location" as received
  std::string transferEncoding;  // "Content-Transfer-Encoding" as received
  std::shared_ptr<const TAttachmentFile> file;
};

using TReceivedAttachments = std::vector<TReceivedAttachment>;

// The attachment that `href` names: "cid:" followed by a Content-ID without its angle
// brackets, or, for a part without Content-ID, its Content-Location exactly. Only parts
// whose bytes stand as sent (no transfer encoding, or "binary", "8bit", "7bit") are
// found. nullptr when none is.
const TReceivedAttachment* FindAttachment(const TReceivedAttachments& attachments,
                                          std::string_view href);

}  // namespace norvo
