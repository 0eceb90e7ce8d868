// Progress display for the long imports of the callbook tool. On a terminal
// one line with a bar, rows done, rate and time left is redrawn in place;
// otherwise (a log file, a pipe) a plain line is written every few seconds.
// Each phase ends with one summary line either way.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

namespace kveldor::callbook_tool {

// 1234567 as "1,234,567".
std::string Grouped(int64_t number);
// Seconds as "0:07", "12:30" or "1:02:03".
std::string ClockText(double seconds);

class Progress {
 public:
  using Clock = std::function<double()>;  // seconds from any fixed point
  static constexpr double kTerminalInterval = 0.1;
  static constexpr double kLineInterval = 5.0;

  // clock defaults to a steady clock.
  Progress(std::ostream& out, bool terminal, Clock clock = {});

  // A new phase: label names it, total is the work to do in the units that
  // Advance reports (bytes of a file, rows of a table); 0 when unknown.
  void Start(const std::string& label, uint64_t total);
  // done units of the total, rows handled so far. Cheap between redraws.
  void Advance(uint64_t done, uint64_t rows);
  // Ends the phase with its summary line; note follows the figures.
  void Finish(uint64_t rows, const std::string& note = std::string());

 private:
  std::string StatusText(uint64_t done, uint64_t rows, double elapsed) const;
  void Draw(const std::string& text);

  std::ostream& out_;
  bool terminal_;
  Clock clock_;
  std::string label_;
  uint64_t total_ = 0;
  double started_ = 0;
  double last_drawn_ = 0;
  bool drawn_ = false;
};

}  // namespace kveldor::callbook_tool
