// The three file operations.
#include "service/NorvoTransferImpl.h"

#include "service/InvContext.h"

namespace norvo {

TDinRemoteFileArray TNorvoTransfer::AvailableFiles(const std::string&) { return {}; }

TByteDynArray TNorvoTransfer::Download(const std::string&) { return {}; }

void TNorvoTransfer::Upload(const std::string&, const TByteDynArray&) {}

void RegisterNorvoTransferImpl() {
  TInvokableClassEntry cls;
  cls.className = "TNorvoTransfer";
  cls.interfaces = {INorvoTransfer::MetaData().guid};
  cls.construct = [] { return std::shared_ptr<TInvokableClass>(std::make_shared<TNorvoTransfer>()); };
  InvRegistry().RegisterInvokableClass(std::move(cls));
}

}  // namespace norvo
