// Which part of the service answered a request, told from the answer a client received,
// so that route tests need not restate page texts.
#pragma once

#include <string_view>

#include "e2e/HttpClient.h"

namespace norvo::e2e {

enum class Answerer {
  ServicePage,     // the default action's HTML service-information page
  Inspection,      // the default action's WS-Inspection document
  SoapDispatcher,  // the SOAP endpoint (a SOAP response or fault)
  WsdlPublisher,   // WSDL document, listing, not-found or forbidden page
  Unknown,
};

Answerer AnsweredBy(const HttpResponse& response);
std::string_view AnswererName(Answerer a);

}  // namespace norvo::e2e
