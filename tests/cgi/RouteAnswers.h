// Which part of the service answered a CGI request: the one place that knows how each
// answer looks. The components are still stand-ins that reply with a plain-text marker;
// when the real SOAP dispatcher and WSDL publisher arrive, change only AnsweredBy.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "cgi/CgiRun.h"

namespace norvo::cgitest {

enum class Route { SoapDispatcher, WsdlPublisher, ServiceInfoPage, InspectionDocument };

inline const char* RouteName(Route r) {
  switch (r) {
    case Route::SoapDispatcher: return "SOAP dispatcher";
    case Route::WsdlPublisher: return "WSDL publisher";
    case Route::ServiceInfoPage: return "service information page";
    case Route::InspectionDocument: return "WS-Inspection document";
  }
  return "?";
}

inline ::testing::AssertionResult AnsweredBy(const CgiAnswer& a, Route r) {
  const std::string expected = std::string("stand-in: ") + RouteName(r) + "\r\n";
  if (a.body == expected && a.Header("Content-Type") == "text/plain")
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "expected the " << RouteName(r) << ", got content type '" << a.Header("Content-Type")
         << "' and body '" << a.body.substr(0, 200) << "'";
}

}  // namespace norvo::cgitest
