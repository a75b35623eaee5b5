// TWebApplication: the CGI program's application object. It creates the web module on
// the first request, builds the request and response, dispatches, sends, and answers
// failures that escape all of this with the server error page.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "host/CGIEnvironment.h"
#include "host/CGIStreams.h"
#include "host/WebModule.h"

namespace norvo {

class TWebApplication {
public:
  using TModuleFactory = std::function<std::unique_ptr<TWebModule>()>;

  // Start-up hook; there is no component runtime to initialise here.
  void Initialize();
  const std::string& Title() const noexcept { return title_; }
  void SetTitle(std::string title) { title_ = std::move(title); }

  // The one module class; no module is made until a request is handled.
  void RegisterModuleClass(TModuleFactory factory) { moduleFactory_ = std::move(factory); }
  template <class TModule>
  void RegisterModuleClass() {
    RegisterModuleClass([] { return std::make_unique<TModule>(); });
  }

  // Serves the request of this process (CGI variables, standard input, standard output),
  // or, when the web server started the process with a listening socket on standard
  // input, every FastCGI request that arrives there.
  void Run();
  // Serves one request from the given environment and input to `output`. Never throws.
  void Run(const TCGIEnvironment& environment, TInputSource& input, TOutputSink& output) noexcept;

  // The module, once the first request has created it; it serves every later request.
  TWebModule* Module() const noexcept { return module_.get(); }

private:
  void HandleRequest(TWebRequest& request, TWebResponse& response);

  std::string title_;
  TModuleFactory moduleFactory_;
  std::unique_ptr<TWebModule> module_;
};

// The process's application object.
TWebApplication& Application();

// Writes the server error answer for the exception being handled and flushes it; for a
// failure before any request could be set up. A failing output is ignored: no one is left
// to tell.
void AnswerCurrentException(TOutputSink& output) noexcept;

}  // namespace norvo
