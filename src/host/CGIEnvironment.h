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
  explicit TCGIEnvironment(std::vector<TVariable> variables) : variables_(std::move(variables)) {}
  TCGIEnvironment(std::initializer_list<TVariable> variables) : variables_(variables) {}

  // A copy of the current process environment.
  static TCGIEnvironment FromProcess();

  // The value of the variable; an exact name match wins over a case-folded one.
  // Missing reads as empty text.
  std::string Get(std::string_view name) const;

  const std::vector<TVariable>& Variables() const noexcept { return variables_; }

private:
  std::vector<TVariable> variables_;
};

}  // namespace norvo
