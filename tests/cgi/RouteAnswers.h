// Which part of the service answered a CGI request: the one place that knows how each
// answer looks.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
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

// A SOAP envelope as "text/xml": a response or a fault written by the converter (status
// 200), or the fallback fault of a binding failure (status 500).
inline bool SoapDispatcherAnswered(const CgiAnswer& a) {
  return a.Header("Content-Type") == "text/xml" &&
         a.body.find("<SOAP-ENV:Envelope ") != std::string::npos &&
         a.body.find("<SOAP-ENV:Body") != std::string::npos;
}

// Status of a SOAP answer for a POST with an empty body and no SOAPAction: a path whose
// last segment names an interface with a class reaches the decoder, which rejects the
// body with a fault (200); any other path fails binding (500).
inline std::string SoapStatusForPath(std::string_view path) {
  const std::string_view last = path.substr(path.rfind('/') + 1);
  for (std::string_view name : {"INorvoTransfer", "IWSDLPublish"})
    if (last.size() == name.size() &&
        std::equal(last.begin(), last.end(), name.begin(),
                   [](char a, char b) { return std::tolower(a) == std::tolower(b); }))
      return "200 OK";
  return "500 Internal Server Error";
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
