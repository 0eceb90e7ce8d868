// The 80 by 25 text screen. Rows and columns count from 1.
#pragma once

#include <string>

namespace kveldor {

class Console {
 public:
  virtual ~Console() = default;
  virtual void GetCursor(int& row, int& column) = 0;
  virtual void SetCursor(int row, int column) = 0;
  // A status or error-screen text at a position, without a line end.
  virtual void PrintAt(int row, int column, const std::string& text) = 0;
  // The per-call progress text; shown only where a screen is there to update.
  virtual void ShowProgress(int row, int column, const std::string& text) = 0;
  // A text followed by a line end, at the cursor.
  virtual void PrintLine(const std::string& text) = 0;
  // One line for the sysop on standard error, whatever the screen shows.
  virtual void PrintError(const std::string& line) = 0;
  virtual void Clear() = 0;
  virtual void Beep() = 0;
};

}  // namespace kveldor
