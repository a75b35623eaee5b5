// TCGIEnvironment: the CGI variables a request is built from, either the process
// environment or a list given by a test. Names match without regard to letter case.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace norvo {

class TCGIEnvironment {
public:
  using TVariable = std::pair<std::string, std::string>;

  TCGIEnvironment() = default;
  explicit TCGIEnvironment(std::vector<TVariable> variables) : owned_(std::move(variables)) {}
  TCGIEnvironment(std::initializer_list<TVariable> variables) : owned_(variables) {}

  // The variables of "NAME=value" strings that outlive this object (the process
  // environment, a FastCGI request's parameters until the request is finished), read
  // where they are instead of copied: a request reads only a few of them.
  static TCGIEnvironment Borrowing(char** entries);
  // The current process environment.
  static TCGIEnvironment FromProcess();

  // The value of the variable; an exact name match wins over a case-folded one.
  // Missing reads as empty text.
  std::string Get(std::string_view name) const;

private:
  std::vector<TVariable> owned_;
  std::vector<std::pair<std::string_view, std::string_view>> borrowed_;
};

}  // namespace norvo
