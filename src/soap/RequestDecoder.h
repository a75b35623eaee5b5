// DecodeRequest: reads a SOAP 1.1 request envelope, selects the operation of the bound
// interface from the first element of the Body and fills the call's argument slots.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "service/InvContext.h"
#include "service/InvokeRegistry.h"
#include "soap/ConverterOptions.h"
#include "soap/ReceivedAttachments.h"
#include "xml/XmlParseObserver.h"

namespace norvo {

using THeaderList = std::vector<std::shared_ptr<TRemotable>>;

// Takes the body over (a large request is not kept twice). Returns the index of the
// selected operation in the interface's declaration order; raises on any fault in the
// request, with the fault code "MustUnderstand" for an unhandled mandatory header.
// `attachments` are those of a multipart request: a byte-array parameter whose href names
// one of them (FindAttachment) takes its bytes, read from its file.
int DecodeRequest(std::string&& body, const TIntfEntry& intf, TInvContext& ctx,
                  THeaderList& inHeaders, TSOAPConvertOptions options,
                  const TReceivedAttachments* attachments = nullptr);
// The same for a body read as it is parsed (`sizeHint`: its announced size). The Base64
// text of a byte-array parameter is decoded into a file as it arrives
// (StreamedParameters.h); its argument then holds those received bytes.
int DecodeRequest(XmlInput& body, std::uint64_t sizeHint, const TIntfEntry& intf,
                  TInvContext& ctx, THeaderList& inHeaders, TSOAPConvertOptions options);
// The same for the root part of a multipart request, read as it is parsed. `afterParse`
// runs once the parse has ended, whether the envelope was well-formed or not, and reads
// the rest of the body into `attachments`: its failures pass first, a fault of the
// envelope is raised only after it, and the envelope is decoded with the attachments.
int DecodeRequest(XmlInput& body, std::uint64_t sizeHint, const std::function<void()>& afterParse,
                  const TReceivedAttachments* attachments, const TIntfEntry& intf,
                  TInvContext& ctx, THeaderList& inHeaders, TSOAPConvertOptions options);

}  // namespace norvo
