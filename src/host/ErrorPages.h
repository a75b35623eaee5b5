// The host's two error answers: the application error page sent through the response
// when a handler fails, and the server error written straight to the output when
// handling fails altogether.
#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace norvo {

// Class name and message of a caught exception: norvo::Exception reports its own,
// std::bad_alloc reads as EOutOfMemory, other standard exceptions as Exception, and
// anything else as Exception with an empty message.
struct TExceptionInfo {
  std::string className;
  std::string message;
};
TExceptionInfo DescribeException(std::exception_ptr error);

// Body of the "Internal Application Error" page.
std::string ApplicationErrorPage(std::string_view message, std::string_view pathInfo);

// The whole "Internal Server Error 500" answer: status line, two headers, empty line, body.
std::string ServerErrorAnswer(std::string_view className, std::string_view message);

}  // namespace norvo
