// DecodeRequest: reads a SOAP 1.1 request envelope, selects the operation of the bound
// interface from the first element of the Body and fills the call's argument slots.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "service/InvContext.h"
#include "service/InvokeRegistry.h"
#include "soap/ConverterOptions.h"

namespace norvo {

using THeaderList = std::vector<std::shared_ptr<TRemotable>>;

// Takes the body over (a large request is not kept twice). Returns the index of the
// selected operation in the interface's declaration order; raises on any fault in the
// request, with the fault code "MustUnderstand" for an unhandled mandatory header.
int DecodeRequest(std::string&& body, const TIntfEntry& intf, TInvContext& ctx,
                  THeaderList& inHeaders, TSOAPConvertOptions options);

}  // namespace norvo
