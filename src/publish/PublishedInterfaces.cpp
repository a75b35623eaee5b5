// Selection and order of the published interfaces.
#include "publish/PublishedInterfaces.h"

#include "service/WSDLPublishIntf.h"

namespace norvo {

// Walks the registry once, holding the publisher's entry back to append it last. The list points
// at the registry's own entries, so they must outlive it.
std::vector<const TIntfEntry*> PublishedInterfaces() {
  std::vector<const TIntfEntry*> list;
  const TIntfEntry* publisher = nullptr;
  for (const TIntfEntry& e : InvRegistry().Interfaces()) {
    if (!e.implClass) continue;
    if (e.info == &IWSDLPublish::MetaData())
      publisher = &e;
    else
      list.push_back(&e);
  }
  if (publisher) list.push_back(publisher);
  return list;
}

}  // namespace norvo
