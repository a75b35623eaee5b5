// Failures as the service reports them: every exception carries the class name and the
// message text that reach the client (fault strings, error pages).
#pragma once

#include <stdexcept>
#include <string>

namespace norvo {

class Exception : public std::runtime_error {
public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
  virtual const char* ClassName() const noexcept { return "Exception"; }
  std::string Message() const { return what(); }
};

}  // namespace norvo

// Declares an exception class whose ClassName() is its own name.
#define NORVO_DECLARE_EXCEPTION(Name, Base)                                    \
  class Name : public Base {                                                   \
  public:                                                                      \
    using Base::Base;                                                          \
    const char* ClassName() const noexcept override { return #Name; }          \
  }

namespace norvo {

// Classes shared by several layers.
NORVO_DECLARE_EXCEPTION(EConvertError, Exception);
NORVO_DECLARE_EXCEPTION(ERangeError, Exception);
NORVO_DECLARE_EXCEPTION(EOutOfMemory, Exception);
NORVO_DECLARE_EXCEPTION(EStreamError, Exception);
NORVO_DECLARE_EXCEPTION(EFileStreamError, EStreamError);
NORVO_DECLARE_EXCEPTION(EFOpenError, EFileStreamError);
NORVO_DECLARE_EXCEPTION(EFCreateError, EFileStreamError);
NORVO_DECLARE_EXCEPTION(EReadError, EStreamError);
NORVO_DECLARE_EXCEPTION(EWriteError, EStreamError);

}  // namespace norvo
