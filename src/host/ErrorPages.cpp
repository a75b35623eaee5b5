// Error page texts. Request text (path, messages that quote it) is escaped before it is
// placed into HTML, and the message in the status line is kept to one line.
#include "host/ErrorPages.h"

#include <new>

#include "host/HtmlEscape.h"
#include "platform/Exception.h"

namespace norvo {

TExceptionInfo DescribeException(std::exception_ptr error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const Exception& e) {
    return {e.ClassName(), e.Message()};
  } catch (const std::bad_alloc&) {
    return {"EOutOfMemory", "Out of memory"};
  } catch (const std::exception& e) {
    return {"Exception", e.what()};
  } catch (...) {
  }
  return {"Exception", ""};
}

std::string ApplicationErrorPage(std::string_view message, std::string_view pathInfo) {
  return "<html><body><h1>Internal Application Error</h1>\r\n<p>" + HtmlEscape(message) +
         "\r\n<p><hr width=\"100%\"><i>" + HtmlEscape(pathInfo) + "</i></body></html>";
}

std::string ServerErrorAnswer(std::string_view className, std::string_view message) {
  const std::string body = "<html><title>Internal Server Error 500</title>\r\n"
                           "<h1>Internal Server Error 500</h1><hr>\r\n"
                           "Exception: " + HtmlEscape(className) + "<br>\r\n"
                           "Message: " + HtmlEscape(message) + "<br></html>\r\n";
  std::string statusMessage(message);
  for (char& c : statusMessage)
    if (c == '\r' || c == '\n') c = ' ';
  return "Status: 500 " + statusMessage + "\r\nContent-Type: text/html\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}

}  // namespace norvo
