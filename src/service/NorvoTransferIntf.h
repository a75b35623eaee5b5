// The transfer contract: INorvoTransfer and the types it exchanges.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/DateTime.h"
#include "platform/FileBytes.h"
#include "service/InvokeRegistry.h"
#include "service/ReceivedBytes.h"
#include "service/Remotable.h"

namespace norvo {

// One listed file.
class TRemoteFile : public TRemotable {
public:
  std::string Name;
  int32_t Size = 0;
  TDateTime Modified = 0;

  const TClassInfo& ClassInfo() const noexcept override { return StaticClassInfo(); }
  static const TClassInfo& StaticClassInfo();
};

using TDinRemoteFileArray = std::vector<std::shared_ptr<TRemoteFile>>;
const TTypeInfo* TDinRemoteFileArrayType();

inline constexpr std::string_view kINorvoTransferGuid = "{B08FCAE3-26EE-457E-BB01-5A9C6FA27E93}";

class INorvoTransfer : public virtual IInvokable {
public:
  virtual TDinRemoteFileArray AvailableFiles(const std::string& Folder) = 0;
  // The file stays open in the result; its bytes are read while the answer is written.
  virtual TFileByteArray Download(const std::string& Arq) = 0;
  virtual void Upload(const std::string& Arq, const TByteDynArray& Data) = 0;
  // Upload of bytes decoded into a file while the request arrived; the default reads them
  // into memory for Upload.
  virtual void UploadReceived(const std::string& Arq, TReceivedBytes& Data);

  static const TIntfMetaData& MetaData();
};

// Start-up code of the contract unit: the interface, then TRemoteFile, then the array.
void RegisterNorvoTransferIntf();

}  // namespace norvo
