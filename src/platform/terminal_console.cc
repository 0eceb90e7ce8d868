#include "platform/terminal_console.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "common/text.h"

namespace kveldor {
namespace {

void Out(const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(STDOUT_FILENO, text.data() + done, text.size() - done);
    if (n <= 0) return;  // the console is best effort; a closed pipe loses nothing that matters
    done += static_cast<size_t>(n);
  }
}

// Text shown on a terminal comes partly from over-the-air messages: control
// bytes are shown as "?" so that no message can send escape sequences to the
// sysop's terminal.
std::string Printable(const std::string& text) {
  std::string out(text);
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
  return out;
}

}  // namespace

TerminalConsole::TerminalConsole() : terminal_(isatty(STDOUT_FILENO) == 1) {
  // A BBS may start the server with its output on a pipe that nobody reads
  // or that is closed early; a status line must never end the run half-way.
  signal(SIGPIPE, SIG_IGN);
}

void TerminalConsole::GetCursor(int& row, int& column) {
  row = 1;
  column = 1;
  if (!terminal_ || isatty(STDIN_FILENO) != 1) return;
  termios saved;
  if (tcgetattr(STDIN_FILENO, &saved) != 0) return;
  termios raw = saved;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) return;
  Out("\x1b[6n");
  std::string answer;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
  while (answer.find('R') == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{STDIN_FILENO, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char c;
    if (read(STDIN_FILENO, &c, 1) != 1) break;
    answer += c;
    if (answer.size() > 32) break;
  }
  tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  int r = 0, c = 0;
  if (std::sscanf(answer.c_str(), "\x1b[%d;%dR", &r, &c) == 2 && r > 0 && c > 0) {
    row = r;
    column = c;
  }
}

void TerminalConsole::SetCursor(int row, int column) {
  if (terminal_) Out("\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H");
}

void TerminalConsole::PrintAt(int row, int column, const std::string& text) {
  if (terminal_) {
    SetCursor(row, column);
    Out(Printable(text));
  } else {
    Out(Printable(TrimTrailingBlanks(text)) + "\n");
  }
}

void TerminalConsole::ShowProgress(int row, int column, const std::string& text) {
  if (terminal_) PrintAt(row, column, text);
}

void TerminalConsole::PrintLine(const std::string& text) {
  Out(Printable(terminal_ ? text : TrimTrailingBlanks(text)) + (terminal_ ? "\r\n" : "\n"));
}

void TerminalConsole::Clear() {
  if (terminal_) Out("\x1b[2J\x1b[1;1H");
}

void TerminalConsole::Beep() {
  if (terminal_) Out("\a");
}

void TerminalConsole::PrintError(const std::string& line) {
  std::fflush(stdout);
  std::fputs((line + "\n").c_str(), stderr);
}

}  // namespace kveldor
