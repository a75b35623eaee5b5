// Which part of the service answered a CGI request: the one place that knows how each
// answer looks. The SOAP dispatcher is still a stand-in that replies with a plain-text
// marker; when the real one arrives, change only SoapDispatcherAnswered.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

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

// ---- SOAP dispatcher ------------------------------------------------------------------

inline bool SoapDispatcherAnswered(const CgiAnswer& a) {
  return a.body == "stand-in: SOAP dispatcher\r\n" && a.Header("Content-Type") == "text/plain";
}

// ---- WSDL publisher -------------------------------------------------------------------

inline bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

// The body of the service-information page, with or without the CGI framing before it.
inline bool IsServiceInfoPageBody(std::string_view body) {
  return StartsWith(body, "<html><head><META name=\"serviceInspection\" content=\"inspection.wsil\">") &&
         body.find("Service Info Page</td></tr></table>") != std::string_view::npos &&
         body.substr(body.size() - 14) == "</body></html>";
}

inline bool ServiceInfoPageAnswered(const CgiAnswer& a) {
  return a.Header("Content-Type") == "text/html" && IsServiceInfoPageBody(a.body);
}

inline bool InspectionDocumentAnswered(const CgiAnswer& a) {
  return a.Header("Content-Type") == "text/xml" &&
         a.body.find("<inspection xmlns=\"http://schemas.xmlsoap.org/ws/2001/10/inspection/\">") !=
             std::string::npos;
}

// Any of the answers of the publisher's "wsdl*" dispatch: listing, WSDL document,
// forbidden, not found, error page, or the empty answer without a content type.
inline bool WsdlPublisherAnswered(const CgiAnswer& a) {
  const std::string type = a.Header("Content-Type");
  if (type == "text/html")
    return StartsWith(a.body, "<html><head><title>") ||
           StartsWith(a.body, "<html><head></head><body><h1>") ||
           StartsWith(a.body, "<html><head></head><style type=\"text/css\">");
  if (type == "text/xml") return a.body.find("<definitions ") != std::string::npos;
  return a.body.empty() && !a.HasHeader("Content-Type");
}

inline ::testing::AssertionResult AnsweredBy(const CgiAnswer& a, Route r) {
  bool ok = false;
  switch (r) {
    case Route::SoapDispatcher: ok = SoapDispatcherAnswered(a); break;
    case Route::WsdlPublisher: ok = WsdlPublisherAnswered(a); break;
    case Route::ServiceInfoPage: ok = ServiceInfoPageAnswered(a); break;
    case Route::InspectionDocument: ok = InspectionDocumentAnswered(a); break;
  }
  if (ok) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "expected the " << RouteName(r) << ", got content type '" << a.Header("Content-Type")
         << "' and body '" << a.body.substr(0, 200) << "'";
}

}  // namespace norvo::cgitest
