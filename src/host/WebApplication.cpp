// The application's run: request in, dispatch, response out, error pages on failure.
#include "host/WebApplication.h"

#include "host/CGIRequest.h"
#include "host/CGIResponse.h"
#include "host/ErrorPages.h"
#include "host/FastCgiServer.h"
#include "platform/CgiProcess.h"
#include "service/InvokeRegistry.h"
#include "service/TypeRegistry.h"

namespace norvo {

namespace {

// Takes away, when a request ends, what it registered on the way (an exception class
// that a fault named): the next request of a FastCGI server starts from the registries
// as start-up left them, as a CGI process does.
class TRequestRegistrations {
public:
  TRequestRegistrations() = default;
  TRequestRegistrations(const TRequestRegistrations&) = delete;
  TRequestRegistrations& operator=(const TRequestRegistrations&) = delete;
  ~TRequestRegistrations() { RemTypeRegistry().ForgetRequestEntries(); }
};

}  // namespace

TWebApplication& Application() {
  static TWebApplication application;
  return application;
}

void AnswerCurrentException(TOutputSink& output) noexcept {
  try {
    const TExceptionInfo info = DescribeException(std::current_exception());
    output.Write(ServerErrorAnswer(info.className, info.message));
    output.Flush();
  } catch (...) {
  }
}

void TWebApplication::Initialize() {}

void TWebApplication::Run() {
  // Start-up is over: what the registries hold now is what every request starts from.
  InvRegistry().EndStartUp();
  RemTypeRegistry().EndStartUp();
  if (StartedAsFastCgiServer()) {
    ServeFastCgi(*this);
    return;
  }
  // A reader that goes away, or a file size limit, makes a write fail instead of ending
  // the process; the streams carry bytes untranslated.
  PrepareCgiProcess();
  TFdInput input(kStandardInput);
  TFdOutput output(kStandardOutput);
  TCGIEnvironment environment;
  try {
    environment = TCGIEnvironment::FromProcess();
  } catch (...) {
    // Even copying the variables failed (out of memory): the server error answer, and
    // a normal end of the process.
    AnswerCurrentException(output);
    return;
  }
  Run(environment, input, output);
}

void TWebApplication::Run(const TCGIEnvironment& environment, TInputSource& input,
                          TOutputSink& output) noexcept {
  TRequestRegistrations registrations;
  try {
    try {
      TCGIRequest request(environment, input);
      TCGIResponse response(request, output);
      HandleRequest(request, response);
      // The response is released before the request (reverse order of creation).
    } catch (...) {
      // Once part of a response is out, a second answer would only corrupt it.
      if (!output.Started()) {
        const TExceptionInfo info = DescribeException(std::current_exception());
        output.Write(ServerErrorAnswer(info.className, info.message));
      }
    }
    output.Flush();
  } catch (...) {
    // The output itself failed; there is no one left to tell.
  }
}

void TWebApplication::HandleRequest(TWebRequest& request, TWebResponse& response) {
  if (!module_) {
    if (!moduleFactory_) return;  // no module class: nothing handles the request
    module_ = moduleFactory_();
  }
  bool handled;
  try {
    handled = module_->HandleRequest(request, response);
  } catch (const std::exception&) {
    module_->HandleException(std::current_exception(), request, response);
    handled = true;
  }
  request.FinishContent();
  if (handled && !response.Sent()) response.SendResponse();
}

}  // namespace norvo
