// Exception classes of the web host: request decoding, stored module descriptions and
// path masks. Their class names reach the error pages.
#pragma once

#include "platform/Exception.h"

namespace norvo {

NORVO_DECLARE_EXCEPTION(EWebRequestError, Exception);  // malformed request text
NORVO_DECLARE_EXCEPTION(EResNotFound, Exception);      // stored description missing
NORVO_DECLARE_EXCEPTION(EMaskException, Exception);    // path pattern cannot be compiled

}  // namespace norvo
