// The registry as the program fills it at start-up, for tests that need registered
// interfaces, and the converter options the web module stores.
#pragma once

#include <stdexcept>
#include <string>

#include "host/UWM.h"
#include "service/InvokeRegistry.h"
#include "soap/ConverterOptions.h"

namespace norvo::testsupport {

// A registered interface by name; fills the registry on first use.
inline const TIntfEntry& Interface(const std::string& name) {
  static bool registered = [] {
    RegisterUnits();
    return true;
  }();
  (void)registered;
  for (const TIntfEntry& e : InvRegistry().Interfaces())
    if (e.name == name) return e;
  throw std::runtime_error("interface not registered: " + name);
}

inline const TIntfEntry& Transfer() { return Interface("INorvoTransfer"); }

inline constexpr TSOAPConvertOptions kModuleOptions = soSendMultiRefObj | soTryAllSchema;

}  // namespace norvo::testsupport
