// Descriptions and registration of the transfer contract.
#include "service/NorvoTransferIntf.h"

#include "platform/FullPath.h"
#include "platform/ProcessLifetime.h"
#include "service/TypeRegistry.h"

namespace norvo {

namespace {
constexpr const char kUnit[] = "NorvoTransferIntf";

TRemoteFile& AsFile(TRemotable& r) { return static_cast<TRemoteFile&>(r); }
const TRemoteFile& AsFile(const TRemotable& r) { return static_cast<const TRemoteFile&>(r); }
}  // namespace

const TClassInfo& TRemoteFile::StaticClassInfo() {
  static ProcessLifetime<TClassInfo> info([] {
    TClassInfo c;
    c.name = "TRemoteFile";
    c.unitName = kUnit;
    c.parent = &TRemotable::StaticClassInfo();
    c.create = [] { return std::shared_ptr<TRemotable>(std::make_shared<TRemoteFile>()); };
    c.properties = {
        {"Name", types::String(), true,
         [](const TRemotable& r) { return TValue(AsFile(r).Name); },
         [](TRemotable& r, TValue v) { AsFile(r).Name = std::move(v.As<std::string>()); }},
        {"Size", types::Integer(), true,
         [](const TRemotable& r) { return TValue(AsFile(r).Size); },
         [](TRemotable& r, TValue v) { AsFile(r).Size = v.As<int32_t>(); }},
        {"Modified", types::DateTime(), true,
         [](const TRemotable& r) { return TValue(AsFile(r).Modified); },
         [](TRemotable& r, TValue v) { AsFile(r).Modified = v.As<double>(); }},
    };
    return c;
  }());
  static const bool typed = (info->typeInfo = MakeClassType(info.Get()), true);
  (void)typed;
  return *info;
}

const TTypeInfo* TDinRemoteFileArrayType() {
  static const TTypeInfo* info = MakeDynArrayType(
      "TDinRemoteFileArray", kUnit, TRemoteFile::StaticClassInfo().typeInfo);
  return info;
}

const TIntfMetaData& INorvoTransfer::MetaData() {
  static const ProcessLifetime<TIntfMetaData> info([] {
    TIntfMetaData m;
    m.name = "INorvoTransfer";
    m.unitName = kUnit;
    m.guid = "{B08FCAE3-26EE-457E-BB01-5A9C6FA27E93}";
    m.methods = {
        {"AvailableFiles", 0, {{"Folder", types::String()}}, TDinRemoteFileArrayType(),
         [](IInvokable& target, TValueList& args) {
           TDinRemoteFileArray files =
               dynamic_cast<INorvoTransfer&>(target).AvailableFiles(args[0].As<std::string>());
           TValueList list;
           list.reserve(files.size());
           for (auto& f : files) list.emplace_back(std::shared_ptr<TRemotable>(std::move(f)));
           return TValue(std::move(list));
         }},
        {"Download", 1, {{"Arq", types::String()}}, types::ByteDynArray(),
         [](IInvokable& target, TValueList& args) {
           return TValue(dynamic_cast<INorvoTransfer&>(target).Download(args[0].As<std::string>()));
         }},
        {"Upload", 2, {{"Arq", types::String()}, {"Data", types::ByteDynArray()}}, nullptr,
         [](IInvokable& target, TValueList& args) {
           INorvoTransfer& transfer = dynamic_cast<INorvoTransfer&>(target);
           if (args[1].Is<std::shared_ptr<TReceivedBytes>>())
             transfer.UploadReceived(args[0].As<std::string>(),
                                     *args[1].As<std::shared_ptr<TReceivedBytes>>());
           else
             transfer.Upload(args[0].As<std::string>(), args[1].As<TByteDynArray>());
           return TValue();
         },
         // Data goes straight into the replacement of Arq's file when Arq came first.
         [](std::size_t param, const TValueList& args, const std::vector<bool>& known)
             -> std::shared_ptr<TReceivedBytes> {
           if (param != 1 || !known[0]) return nullptr;
           return TReceivedBytes::ForTarget(ExpandFileName(args[0].As<std::string>()));
         }},
    };
    return m;
  }());
  return *info;
}

void INorvoTransfer::UploadReceived(const std::string& Arq, TReceivedBytes& Data) {
  std::string bytes;
  if (!Data.ReadAll(bytes)) throw EWriteError("Stream write error");
  Upload(Arq, TByteDynArray(bytes.begin(), bytes.end()));
}

void RegisterNorvoTransferIntf() {
  InvRegistry().RegisterInterface(INorvoTransfer::MetaData());
  RemTypeRegistry().RegisterXSClass(TRemoteFile::StaticClassInfo());
  RemTypeRegistry().RegisterXSInfo(TDinRemoteFileArrayType());
}

}  // namespace norvo
