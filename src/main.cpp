// NorvoTransferWS: a CGI program, one process per request.
#include "host/UWM.h"
#include "host/WebApplication.h"

int main() {
  using namespace norvo;
  RegisterUnits();
  // Standard input and output are used as raw descriptors: binary, no translation.
  TWebApplication& application = Application();
  application.Initialize();
  application.SetTitle("Norvo Transfer WebService");
  application.RegisterModuleClass<TWM1>();
  application.Run();
  return 0;
}
