// Test twin of the console: an 80 by 25 character screen with a cursor.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/console.h"

namespace kveldor {

class ScreenConsole : public Console {
 public:
  static constexpr int kRows = 25;
  static constexpr int kColumns = 80;

  ScreenConsole();
  void GetCursor(int& row, int& column) override;
  void SetCursor(int row, int column) override;
  void PrintAt(int row, int column, const std::string& text) override;
  void ShowProgress(int row, int column, const std::string& text) override;
  void PrintLine(const std::string& text) override;
  void Clear() override;
  void Beep() override { ++beeps_; }
  void PrintError(const std::string& line) override { errors_.push_back(line); }

  // Row text with trailing blanks removed.
  std::string Row(int row) const;
  int beeps() const { return beeps_; }
  // The lines written to standard error, in order.
  const std::vector<std::string>& errors() const { return errors_; }
  int cursor_row() const { return row_; }
  int cursor_column() const { return column_; }

 private:
  void Put(const std::string& text);
  void Scroll();

  std::array<std::string, kRows> rows_;
  int row_ = 1, column_ = 1;
  int beeps_ = 0;
  std::vector<std::string> errors_;
};

}  // namespace kveldor
