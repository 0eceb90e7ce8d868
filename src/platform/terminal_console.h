// The real console on standard output. On a terminal it positions text with
// ANSI sequences, beeps with BEL and asks the terminal for the cursor
// position (giving up after 100 ms). Otherwise (a BBS script, cron) it writes
// plain lines with trailing blanks removed, no escapes, no beeps and no
// progress text.
#pragma once

#include <cstdio>

#include "platform/console.h"

namespace kveldor {

class TerminalConsole : public Console {
 public:
  TerminalConsole();
  void GetCursor(int& row, int& column) override;
  void SetCursor(int row, int column) override;
  void PrintAt(int row, int column, const std::string& text) override;
  void ShowProgress(int row, int column, const std::string& text) override;
  void PrintLine(const std::string& text) override;
  void PrintError(const std::string& line) override;
  void Clear() override;
  void Beep() override;

 private:
  bool terminal_;
};

}  // namespace kveldor
