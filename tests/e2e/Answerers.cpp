// Which part of the service answered a request (see Answerers.h): the one place that
// knows what each part's answer looks like.
#include "e2e/Answerers.h"

#include <string>

namespace norvo::e2e {
namespace {

bool Has(const std::string& text, std::string_view mark) {
  return text.find(mark) != std::string::npos;
}

}  // namespace

Answerer AnsweredBy(const HttpResponse& r) {
  const std::string& b = r.body;
  // The service-information page announces the WS-Inspection document in its head.
  if (Has(b, "<META name=\"serviceInspection\"")) return Answerer::ServicePage;
  if (Has(b, "<inspection ")) return Answerer::Inspection;
  if (Has(b, "Envelope") && Has(b, "Body")) return Answerer::SoapDispatcher;
  // Paths below "/wsdl" that name nothing get an empty answer without a content type;
  // every other part always writes something.
  if (r.body.empty() && !r.Header("Content-Type")) return Answerer::WsdlPublisher;
  // WSDL document, listing page, not-found page, forbidden page.
  if (Has(b, "definitions") || Has(b, "WebService Listing") || Has(b, "<h1>Error Encountered</h1>") ||
      Has(b, "<h1>Forbidden (403)</h1>"))
    return Answerer::WsdlPublisher;
  return Answerer::Unknown;
}

std::string_view AnswererName(Answerer a) {
  switch (a) {
    case Answerer::ServicePage: return "service page";
    case Answerer::Inspection: return "WS-Inspection document";
    case Answerer::SoapDispatcher: return "SOAP dispatcher";
    case Answerer::WsdlPublisher: return "WSDL publisher";
    case Answerer::Unknown: break;
  }
  return "unknown";
}

}  // namespace norvo::e2e
