// Matching an href with the identifiers of the received attachments.
#include "soap/ReceivedAttachments.h"

#include "platform/Text.h"

namespace norvo {

namespace {

// An absent encoding counts as unencoded. Base64 or quoted-printable are refused, as nothing on
// this path would decode them.
bool BytesAsSent(std::string_view encoding) {
  return encoding.empty() || SameText(encoding, "binary") || SameText(encoding, "8bit") ||
         SameText(encoding, "7bit");
}

std::string_view WithoutBrackets(std::string_view id) {
  if (id.size() >= 2 && id.front() == '<' && id.back() == '>') return id.substr(1, id.size() - 2);
  return id;
}

// A part with a Content-ID is matched by that alone, even if its location equals the href:
// "cid:a1" finds "<a1>", and a bare "cid:" finds nothing.
bool Names(const TReceivedAttachment& a, std::string_view href) {
  if (!a.contentId.empty())
    return href.size() > 4 && href.substr(0, 4) == "cid:" &&
           href.substr(4) == WithoutBrackets(a.contentId);
  return !a.contentLocation.empty() && href == a.contentLocation;
}

}  // namespace

const TReceivedAttachment* FindAttachment(const TReceivedAttachments& attachments,
                                          std::string_view href) {
  // The first match decides: if its encoding is refused, later parts are not tried.
  for (const TReceivedAttachment& a : attachments)
    if (Names(a, href)) return BytesAsSent(a.transferEncoding) ? &a : nullptr;
  return nullptr;
}

}  // namespace norvo
