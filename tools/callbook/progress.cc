/*
 * Shows the progress of one labelled task at a time, as a bar redrawn in place on a terminal and
 * as separate lines elsewhere. Start must come first, because Advance and Finish measure from the
 * time it stores. Advance may be called as often as the caller likes, since it draws only when
 * enough time has passed, and Finish writes the closing line.
 */
#include "tools/callbook/progress.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace kveldor::callbook_tool {

namespace {

constexpr int kBarWidth = 20;

double SteadySeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::string Rate(uint64_t rows, double elapsed) {
  if (elapsed <= 0) return "-";
  return Grouped(static_cast<int64_t>(static_cast<double>(rows) / elapsed));
}

}  // namespace

std::string Grouped(int64_t number) {
  std::string digits = std::to_string(number < 0 ? -number : number);
  std::string text;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where the digits left are a multiple of three: 1234567 gives "1,234,567".
    if (i > 0 && (digits.size() - i) % 3 == 0) text += ',';
    text += digits[i];
  }
  return number < 0 ? "-" + text : text;
}

std::string ClockText(double seconds) {
  // Rounded before it is split up, so 59.6 gives "1:00" and not "0:60".
  int64_t total = static_cast<int64_t>(std::llround(std::max(0.0, seconds)));
  char text[32];
  if (total >= 3600)
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(total / 3600),
                  static_cast<long long>(total / 60 % 60), static_cast<long long>(total % 60));
  else
    std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(total / 60),
                  static_cast<long long>(total % 60));
  return text;
}

Progress::Progress(std::ostream& out, bool terminal, Clock clock)
    : out_(out), terminal_(terminal), clock_(clock ? std::move(clock) : Clock(SteadySeconds)) {}

void Progress::Start(const std::string& label, uint64_t total) {
  label_ = label;
  total_ = total;
  // Counting the start as a drawing makes the first real one wait a full interval, so a short task
  // shows only its closing line.
  started_ = last_drawn_ = clock_();
  drawn_ = false;
}

std::string Progress::StatusText(uint64_t done, uint64_t rows, double elapsed) const {
  std::string text = label_ + " ";
  if (total_ > 0) {
    // Capped at 1, or the count of dashes below would go negative. A quarter done gives 5 marks,
    // 15 dashes and " 25%".
    double part = std::min(1.0, static_cast<double>(done) / static_cast<double>(total_));
    if (terminal_) {
      int filled = static_cast<int>(part * kBarWidth);
      text += "[" + std::string(filled, '#') + std::string(kBarWidth - filled, '-') + "] ";
    }
    char percent[8];
    std::snprintf(percent, sizeof percent, "%3d%%", static_cast<int>(part * 100));
    text += percent;
    text += "  ";
  }
  text += Grouped(static_cast<int64_t>(rows)) + " rows  " + Rate(rows, elapsed) + " rows/s";
  if (total_ > 0 && done > 0 && elapsed > 0) {
    // Assumes the pace so far: 25 of 100 done in 10 seconds leaves 10 * 75 / 25 = 30. The min
    // keeps the unsigned subtraction from wrapping.
    double left = elapsed * static_cast<double>(total_ - std::min(done, total_)) / static_cast<double>(done);
    text += "  " + ClockText(left) + " left";
  }
  return text;
}

void Progress::Draw(const std::string& text) {
  // The escape sequence clears what a longer earlier text left behind.
  if (terminal_) out_ << "\r" << text << "\x1b[K" << std::flush;
  else out_ << text << "\n" << std::flush;
  drawn_ = true;
}

void Progress::Advance(uint64_t done, uint64_t rows) {
  double now = clock_();
  if (now - last_drawn_ < (terminal_ ? kTerminalInterval : kLineInterval)) return;
  last_drawn_ = now;
  Draw(StatusText(done, rows, now - started_));
}

void Progress::Finish(uint64_t rows, const std::string& note) {
  double elapsed = clock_() - started_;
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.1f", elapsed);
  std::string text = label_ + " " + Grouped(static_cast<int64_t>(rows)) + " rows in " + seconds + " s";
  if (elapsed > 0) text += " (" + Rate(rows, elapsed) + " rows/s)";
  if (!note.empty()) text += ", " + note;
  if (terminal_ && drawn_) out_ << "\r";
  out_ << text << (terminal_ ? "\x1b[K\n" : "\n") << std::flush;
  drawn_ = false;
}

}  // namespace kveldor::callbook_tool
