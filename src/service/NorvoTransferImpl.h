// TNorvoTransfer: the transfer contract against the server's file system. Keeps no state;
// a new object serves each call.
#pragma once

#include "service/NorvoTransferIntf.h"

namespace norvo {

class TNorvoTransfer : public TInvokableClass, public INorvoTransfer {
public:
  TDinRemoteFileArray AvailableFiles(const std::string& Folder) override;
  TFileByteArray Download(const std::string& Arq) override;
  void Upload(const std::string& Arq, const TByteDynArray& Data) override;
  void UploadReceived(const std::string& Arq, TReceivedBytes& Data) override;
};

// Start-up code of the implementation unit.
void RegisterNorvoTransferImpl();

}  // namespace norvo
