#include "testing/screen_console.h"

#include "common/text.h"

namespace kveldor {

ScreenConsole::ScreenConsole() { Clear(); }

void ScreenConsole::GetCursor(int& row, int& column) {
  row = row_;
  column = column_;
}

void ScreenConsole::SetCursor(int row, int column) {
  row_ = row < 1 ? 1 : (row > kRows ? kRows : row);
  column_ = column < 1 ? 1 : (column > kColumns ? kColumns : column);
}

// Like a text screen, writing past the last column goes on at the start of the
// next row; past the last column of the last row the text is dropped.
void ScreenConsole::Put(const std::string& text) {
  for (char c : text) {
    if (column_ > kColumns) {
      if (row_ == kRows) break;
      ++row_;
      column_ = 1;
    }
    rows_[row_ - 1][column_ - 1] = c;
    ++column_;
  }
  if (column_ > kColumns && row_ < kRows) {
    ++row_;
    column_ = 1;
  }
  if (column_ > kColumns) column_ = kColumns;
}

void ScreenConsole::PrintAt(int row, int column, const std::string& text) {
  SetCursor(row, column);
  Put(text);
}

void ScreenConsole::ShowProgress(int row, int column, const std::string& text) { PrintAt(row, column, text); }

void ScreenConsole::Scroll() {
  for (int r = 0; r + 1 < kRows; ++r) rows_[r] = rows_[r + 1];
  rows_[kRows - 1] = std::string(kColumns, ' ');
}

void ScreenConsole::PrintLine(const std::string& text) {
  Put(text);
  column_ = 1;
  if (row_ == kRows) Scroll();
  else ++row_;
}

void ScreenConsole::Clear() {
  for (auto& r : rows_) r = std::string(kColumns, ' ');
  row_ = column_ = 1;
}

std::string ScreenConsole::Row(int row) const { return TrimTrailingBlanks(rows_.at(row - 1)); }

}  // namespace kveldor
