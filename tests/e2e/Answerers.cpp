// Which part of the service answered a request (see Answerers.h).
//
// This file is the one place that knows what each part's answer looks like. While the
// SOAP endpoint and the publisher are stand-ins, they answer with the plain text
// "stand-in: <who>"; the real answers are recognised by the marks listed below. When the
// stand-ins are gone, delete the stand-in table.
#include "e2e/Answerers.h"

#include <string>

namespace norvo::e2e {
namespace {

bool Has(const std::string& text, std::string_view mark) {
  return text.find(mark) != std::string::npos;
}

// ---- TEMPORARY: the texts of the stand-ins in src/host/UWM.cpp ----------------------
struct StandIn {
  std::string_view text;
  Answerer answerer;
};
constexpr StandIn kStandIns[] = {
    {"stand-in: service information page", Answerer::ServicePage},
    {"stand-in: WS-Inspection document", Answerer::Inspection},
    {"stand-in: SOAP dispatcher", Answerer::SoapDispatcher},
    {"stand-in: WSDL publisher", Answerer::WsdlPublisher},
};
// ---- end of stand-ins ------------------------------------------------------------------

}  // namespace

Answerer AnsweredBy(const HttpResponse& r) {
  for (const StandIn& s : kStandIns)
    if (r.body.rfind(s.text, 0) == 0) return s.answerer;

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

bool IsStandIn(const HttpResponse& r) {
  for (const StandIn& s : kStandIns)
    if (r.body.rfind(s.text, 0) == 0) return true;
  return false;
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
