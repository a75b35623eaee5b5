// Descriptions and registration of the transfer contract, as constant tables.
#include "service/NorvoTransferIntf.h"

#include "platform/FullPath.h"
#include "service/TypeRegistry.h"

namespace norvo {

namespace {
// Describes the transfer contract to the invocation and type registries through constant tables.
// Property and method entries carry small functions that translate between generic TValue objects
// and typed C++ members or calls, so a request reaches an INorvoTransfer object through kMethods,
// and a listed file is read or filled through kRemoteFileMembers. RegisterNorvoTransferIntf hands
// the tables to both registries and has to run before the contract can be looked up there.
constexpr std::string_view kUnit = "NorvoTransferIntf";

// The cast is unchecked, so these accessors may only be given a TRemoteFile, such as the object
// the class description's create function makes.
TRemoteFile& AsFile(TRemotable& r) { return static_cast<TRemoteFile&>(r); }
const TRemoteFile& AsFile(const TRemotable& r) { return static_cast<const TRemoteFile&>(r); }

constexpr TPropInfo kRemoteFileMembers[] = {
    {"Name", &types::kString, true,
     [](const TRemotable& r) { return TValue(AsFile(r).Name); },
     [](TRemotable& r, TValue v) { AsFile(r).Name = std::move(v.As<std::string>()); }},
    {"Size", &types::kInteger, true,
     [](const TRemotable& r) { return TValue(AsFile(r).Size); },
     [](TRemotable& r, TValue v) { AsFile(r).Size = v.As<int32_t>(); }},
    {"Modified", &types::kDateTime, true,
     [](const TRemotable& r) { return TValue(AsFile(r).Modified); },
     [](TRemotable& r, TValue v) { AsFile(r).Modified = v.As<double>(); }},
};

// Class and type descriptions refer to each other. Declaring this one first lets the class
// description take its address, which is a constant expression before the object is defined.
extern const TTypeInfo kRemoteFileType;
constexpr TClassInfo kRemoteFileClass{
    .name = "TRemoteFile",
    .unitName = kUnit,
    .parent = &kTRemotableClass,
    .properties = kRemoteFileMembers,
    .create = [] { return std::shared_ptr<TRemotable>(std::make_shared<TRemoteFile>()); },
    .typeInfo = &kRemoteFileType};
constexpr TTypeInfo kRemoteFileType = ClassType(kRemoteFileClass);
constexpr TTypeInfo kRemoteFileArrayType =
    DynArrayType("TDinRemoteFileArray", kUnit, &kRemoteFileType);

// Registered with the default names: "urn:" + unit, and the type's own name.
constexpr std::string_view kTypesNamespace = "urn:NorvoTransferIntf";
static_assert(kTypesNamespace.substr(4) == kUnit);
constexpr TRemRegEntry kTypeEntries[] = {
    {.type = &kRemoteFileType, .uri = kTypesNamespace, .name = kRemoteFileType.name},
    {.type = &kRemoteFileArrayType, .uri = kTypesNamespace, .name = kRemoteFileArrayType.name},
};

// IInvokable is a virtual base, from which static_cast cannot go down. An object that does not
// implement INorvoTransfer raises std::bad_cast.
INorvoTransfer& Target(IInvokable& target) { return dynamic_cast<INorvoTransfer&>(target); }

constexpr TIntfParamEntry kAvailableFilesParams[] = {{"Folder", &types::kString}};
constexpr TIntfParamEntry kDownloadParams[] = {{"Arq", &types::kString}};
constexpr TIntfParamEntry kUploadParams[] = {{"Arq", &types::kString},
                                             {"Data", &types::kByteDynArray}};

// The functions read args by position, in the order of the parameter table: for Upload, args[0] is
// Arq and args[1] is Data. Reordering a table means changing these indexes too.
constexpr TIntfMethEntry kMethods[] = {
    {"AvailableFiles", 0, kAvailableFilesParams, &kRemoteFileArrayType,
     [](IInvokable& target, TValueList& args) {
       TDinRemoteFileArray files = Target(target).AvailableFiles(args[0].As<std::string>());
       TValueList list;
       list.reserve(files.size());
       for (auto& f : files) list.emplace_back(std::shared_ptr<TRemotable>(std::move(f)));
       return TValue(std::move(list));
     }},
    {"Download", 1, kDownloadParams, &types::kByteDynArray,
     [](IInvokable& target, TValueList& args) {
       return TValue(Target(target).Download(args[0].As<std::string>()));
     }},
    {"Upload", 2, kUploadParams, nullptr,
     [](IInvokable& target, TValueList& args) {
       INorvoTransfer& transfer = Target(target);
       // Data comes in one of two forms: bytes already held in a file, or an array in memory.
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
       // Only Data (index 1) qualifies, and only once Arq is decoded; if Data comes first,
       // known[0] is false and no target is opened. The path is expanded just as
       // TNorvoTransfer::UploadReceived expands it, since that method compares the two and raises
       // a write error when they differ.
       if (param != 1 || !known[0]) return nullptr;
       return TReceivedBytes::ForTarget(ExpandFileName(args[0].As<std::string>()));
     }},
};

constexpr TIntfMetaData kINorvoTransfer{.name = "INorvoTransfer", .unitName = kUnit,
                                        .guid = kINorvoTransferGuid, .methods = kMethods};

// Registered with the default namespace: "urn:" + unit + "-" + interface name.
constexpr std::string_view kNamespace = "urn:NorvoTransferIntf-INorvoTransfer";
// With the 17 characters of kUnit, the unit is compared from position 4 and the interface suffix
// from 21.
static_assert(kNamespace.substr(4, kUnit.size()) == kUnit &&
              kNamespace.substr(4 + kUnit.size()) == "-INorvoTransfer");
constexpr TIntfEntry kEntry = DefaultIntfEntry(kINorvoTransfer, kNamespace);
}  // namespace

const TClassInfo& TRemoteFile::StaticClassInfo() { return kRemoteFileClass; }

const TTypeInfo* TDinRemoteFileArrayType() { return &kRemoteFileArrayType; }

const TIntfMetaData& INorvoTransfer::MetaData() { return kINorvoTransfer; }

// ReadAll reads only from a spare file, so bytes begun with ForTarget end in EWriteError here; an
// implementation that accepts those must override this, as TNorvoTransfer does.
void INorvoTransfer::UploadReceived(const std::string& Arq, TReceivedBytes& Data) {
  std::string bytes;
  if (!Data.ReadAll(bytes)) throw EWriteError("Stream write error");
  Upload(Arq, TByteDynArray(bytes.begin(), bytes.end()));
}

void RegisterNorvoTransferIntf() {
  InvRegistry().RegisterInterface(kEntry);
  RemTypeRegistry().RegisterTable(kTypeEntries);
}

}  // namespace norvo
