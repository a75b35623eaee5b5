// The operator's settings of the service, from the [Service] section of the
// administration file, read afresh for every request:
//   [Service]
//   Root = /srv/files       ; every Folder and Arq confined to this folder
//   ReadOnly = 1            ; every Upload refused
//   MultiRefsInBody = 1     ; multi-reference elements as children of the Body
//   StrictWsdl = 1          ; WSDL documents that the WSDL 1.1 schema accepts
// A missing file, section or entry, an empty value, and any value other than "1" for the
// switches leave the service as it is without them.
#pragma once

#include <string>
#include <string_view>

#include "platform/FileConfinement.h"

namespace norvo {

struct TServiceSettings {
  std::string root;              // empty: not confined
  bool readOnly = false;
  bool multiRefsInBody = false;
  bool strictWsdl = false;       // no "message" on a binding operation's input and output
  bool unreadable = false;       // the administration file exists but cannot be read
};

// The settings in administration file text.
TServiceSettings ServiceSettingsFromText(std::string_view iniText);

// The settings in the administration file at `adminFile`; a file that exists but cannot
// be read gives `unreadable`, so that file operations fail rather than reach everything.
TServiceSettings ReadServiceSettings(const std::string& adminFile);

// The confinement the settings ask for.
FileConfinement ConfinementFor(const TServiceSettings& settings);

}  // namespace norvo
