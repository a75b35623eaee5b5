// The progress line (see ProgressBar.h).
#include "client/ProgressBar.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace norvo::client {
namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(100);
// Erase the line: to its start, clear to its end.
constexpr char kEraseLine[] = "\r\x1b[K";

int TerminalWidth() {
  winsize size{};
  // A terminal may report 0 columns when it does not know its size; that falls back to 80 as a
  // failed call does.
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

// Rounds to the nearest second before splitting: 3725.4 becomes 3725 and gives "1:02:05", while
// 59.6 becomes 60 and gives "1:00".
std::string FormatDuration(double seconds) {
  const auto s = static_cast<unsigned long long>(seconds + 0.5);
  char text[32];
  if (s >= 3600) std::snprintf(text, sizeof text, "%llu:%02llu:%02llu", s / 3600, s / 60 % 60, s % 60);
  else std::snprintf(text, sizeof text, "%llu:%02llu", s / 60, s % 60);
  return text;
}

void WriteAll(const std::string& text) {
  std::size_t at = 0;
  while (at < text.size()) {
    const ssize_t n = write(STDERR_FILENO, text.data() + at, text.size() - at);
    if (n <= 0) return;  // a progress line is not worth an error
    at += static_cast<std::size_t>(n);
  }
}

}  // namespace

std::string FormatBytes(std::uint64_t bytes) {
  static const char* const units[] = {"B", "KiB", "MiB", "GiB", "TiB"};
  if (bytes < 1024) return std::to_string(bytes) + " B";
  double value = static_cast<double>(bytes);
  int unit = 0;
  // Stops at the last unit, so larger amounts stay in TiB with more digits. 1536 is divided once
  // and gives "1.5 KiB".
  while (value >= 1024 && unit < 4) {
    value /= 1024;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
  return text;
}

ProgressBar::ProgressBar(bool enabled, std::string label)
    : enabled_(enabled), label_(std::move(label)), start_(Clock::now()) {}

// Depends on its arguments alone. The numbers are fitted first, then the label, and the bar gets
// what remains.
std::string ProgressBar::Render(const std::string& label, std::uint64_t done,
                                std::optional<std::uint64_t> total, double seconds, int width) {
  // The average since the start, not the current speed; 0 seconds would otherwise divide by zero.
  const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
  std::string counts = FormatBytes(done);
  std::string percent, left;
  if (total) {
    counts += " / " + FormatBytes(*total);
    const double fraction =
        *total ? std::min(1.0, static_cast<double>(done) / static_cast<double>(*total)) : 1.0;
    percent = std::to_string(static_cast<int>(fraction * 100)) + "%";
    // The inner min keeps the unsigned subtraction from wrapping when `done` exceeds the total.
    // With 1000 of 4000 bytes after 2 seconds the rate is 500, so 3000 / 500 gives "0:06 left".
    if (rate > 0) left = FormatDuration(static_cast<double>(*total - std::min(done, *total)) / rate) + " left";
  }
  // Parts in the order they are given up when the terminal is narrow: time left first.
  std::vector<std::string> parts = {counts};
  if (!percent.empty()) parts.push_back(percent);
  parts.push_back(FormatBytes(static_cast<std::uint64_t>(rate)) + "/s");
  if (!left.empty()) parts.push_back(left);
  std::string tail;
  for (;;) {
    tail.clear();
    for (const std::string& p : parts) tail += "  " + p;
    // The byte counts are never dropped, even when they alone are too wide.
    if (static_cast<int>(tail.size()) < width || parts.size() == 1) break;
    parts.pop_back();
  }

  // The label and a bar share what the numbers leave; the last column stays free so the
  // terminal does not wrap.
  const int room = width - 1 - static_cast<int>(tail.size());
  // `room` is negative when the tail is wider than the terminal, and substr needs a length of at
  // least 0. The label gets 24 characters at most.
  std::string line = label.substr(0, static_cast<std::size_t>(std::max(0, std::min<int>(room, 24))));
  // The 3 are the blank and the two brackets. With width 80, a tail of 40 and a label of 10, room
  // is 39 and the bar 26; the line is then 10 + 3 + 26 + 40 = 79 long.
  const int barWidth = room - static_cast<int>(line.size()) - 3;
  if (total && barWidth >= 10) {
    const double fraction =
        *total ? std::min(1.0, static_cast<double>(done) / static_cast<double>(*total)) : 1.0;
    const int filled = static_cast<int>(fraction * barWidth);
    line += " [" + std::string(static_cast<std::size_t>(filled), '#') +
            std::string(static_cast<std::size_t>(barWidth - filled), '.') + "]";
  }
  return line + tail;
}

void ProgressBar::Update(std::uint64_t done, std::optional<std::uint64_t> total) {
  if (!enabled_) return;
  const Clock::time_point now = Clock::now();
  if (drawn_ && now - *drawn_ < kRedrawInterval) return;
  // Limits the redraws and also tells Finish that there is a line to erase.
  drawn_ = now;
  const double seconds = std::chrono::duration<double>(now - start_).count();
  WriteAll(kEraseLine + Render(label_, done, total, seconds, TerminalWidth()));
}

void ProgressBar::Finish() {
  if (enabled_ && drawn_) WriteAll(kEraseLine);
  // Makes the destructor's call harmless after an explicit one, and keeps a late Update from
  // drawing again.
  enabled_ = false;
}

}  // namespace norvo::client
