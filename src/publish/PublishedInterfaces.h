// The interfaces the pages and the WS-Inspection document publish: every registered
// interface with an implementing class, in registration order, IWSDLPublish last.
#pragma once

#include <vector>

#include "service/InvokeRegistry.h"

namespace norvo {

std::vector<const TIntfEntry*> PublishedInterfaces();

}  // namespace norvo
