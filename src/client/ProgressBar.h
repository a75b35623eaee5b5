// A progress line on standard error for long transfers: bytes done of the total,
// percentage, rate and time left, redrawn at most ten times a second and erased at the
// end. It draws nothing unless standard error is a terminal and the user did not ask
// for quiet.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace norvo::client {

class ProgressBar {
public:
  using Clock = std::chrono::steady_clock;

  // `label` is shown first (the file's name).
  ProgressBar(bool enabled, std::string label);
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;
  ~ProgressBar() { Finish(); }

  // Redraws when the last drawing is at least a tenth of a second old. `total` is empty
  // while unknown.
  void Update(std::uint64_t done, std::optional<std::uint64_t> total);
  // Erases the line, once.
  void Finish();

  // The line for the given state, fitted into `width` columns (for tests).
  static std::string Render(const std::string& label, std::uint64_t done,
                            std::optional<std::uint64_t> total, double seconds, int width);

private:
  bool enabled_;
  std::string label_;
  Clock::time_point start_;
  std::optional<Clock::time_point> drawn_;
};

// "0 B", "512 B", "1.5 KiB", "12.3 MiB", "1.0 GiB".
std::string FormatBytes(std::uint64_t bytes);

}  // namespace norvo::client
