// The exception class of requests that the decoder rejects as a whole (a broken envelope,
// an unknown operation, an unsupported encoding style).
#pragma once

#include "platform/Exception.h"

namespace norvo {

NORVO_DECLARE_EXCEPTION(ESOAPDomConvertError, Exception);

}  // namespace norvo
