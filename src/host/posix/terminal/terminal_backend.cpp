#include "host/posix/terminal/terminal_backend.h"

#include <curses.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <stdexcept>
#include <string>

#include "common/errors.h"
#include "console/cp437.h"
#include "host/posix/terminal/key_map.h"
#include "host/posix/terminal_restore.h"

namespace vorquill {
namespace {

constexpr int kEscapeDelayMs = 25;  // Esc alone is reported promptly

std::string capability(const char* name) {
  char* value = tigetstr(const_cast<char*>(name));
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return std::string();
  return value;
}

// The glyph if the locale can show it, else a plain stand-in.
wchar_t displayable(char32_t glyph) {
  char buffer[MB_LEN_MAX];
  std::mbstate_t state{};
  if (std::wcrtomb(buffer, static_cast<wchar_t>(glyph), &state) != static_cast<std::size_t>(-1)) {
    return static_cast<wchar_t>(glyph);
  }
  switch (glyph) {
    case U'\u2191': return L'^';
    case U'\u2193': return L'v';
    case U'\u2192': return L'>';
    case U'\u2190': return L'<';
    default: return L'?';
  }
}

attr_t cursesAttributes(std::uint8_t attribute) {
  attr_t result = A_NORMAL;
  if (attribute & 0x08) result |= A_BOLD;  // bright foreground
  if (attribute & 0x80) result |= A_BLINK;
  return result;
}

}  // namespace

std::optional<std::string> textConsoleProblem() {
  std::optional<ConsoleSize> size;
  winsize window{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &window) == 0 && window.ws_row > 0 && window.ws_col > 0) {
    size = ConsoleSize{window.ws_row, window.ws_col};
  }
  return consoleProblem(::isatty(STDIN_FILENO) == 1, ::isatty(STDOUT_FILENO) == 1, size);
}

TerminalBackend::TerminalBackend() {
  terminalRestore::capture(STDIN_FILENO);
  terminalRestore::installSignalHandlers();
  std::setlocale(LC_CTYPE, "");
  for (int byte = 0; byte < 256; ++byte) {
    glyphs_[static_cast<std::size_t>(byte)] = displayable(cp437Glyph(static_cast<std::uint8_t>(byte)));
  }
  const auto refuse = [](const std::string& why) {
    const char* type = std::getenv("TERM");
    return TextConsoleError(std::string("cannot use the terminal type '") + (type ? type : "") + "' (TERM)" + why +
                            "; set TERM to your terminal's type, for example xterm-256color");
  };
  SCREEN* const screen = newterm(nullptr, stdout, stdin);
  if (screen == nullptr) throw refuse("");
  // Without cursor addressing every row would run into one line.
  if (capability("cup").empty()) {
    endwin();
    delscreen(screen);
    terminalRestore::restoreSettings();
    throw refuse(": it cannot move the cursor");
  }
  terminalRestore::setResetSequence(capability("rmcup") + capability("rmkx") + capability("sgr0") +
                                    capability("cnorm"));
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  set_escdelay(kEscapeDelayMs);
  curs_set(1);
}

TerminalBackend::~TerminalBackend() {
  endwin();
  terminalRestore::restoreSettings();
}

void TerminalBackend::show(const TextScreen& screen) {
  lastScreen_ = &screen;
  const int rows = std::min(LINES, TextScreen::kRows);
  const int columns = std::min(COLS, TextScreen::kColumns);
  for (int row = 1; row <= rows; ++row) {
    for (int column = 1; column <= columns; ++column) {
      const Cell& cell = screen.cell(row, column);
      Cell& drawn = drawn_[static_cast<std::size_t>((row - 1) * TextScreen::kColumns + column - 1)];
      if (drawnValid_ && drawn == cell) continue;
      const wchar_t glyph[2] = {glyphs_[cell.character], L'\0'};
      cchar_t character{};
      setcchar(&character, glyph, cursesAttributes(cell.attribute), 0, nullptr);
      mvadd_wch(row - 1, column - 1, &character);
      drawn = cell;
    }
  }
  drawnValid_ = true;  // what is visible is drawn; a resize draws it all again
  move(std::min(screen.cursorRow(), rows) - 1, std::min(screen.cursorColumn(), columns) - 1);
  refresh();
}

void TerminalBackend::redrawAll() {
  drawnValid_ = false;
  clearok(curscr, TRUE);
  if (lastScreen_ != nullptr) show(*lastScreen_);
}

std::optional<RawInput> TerminalBackend::nextInput() {
  wint_t value = 0;
  const int status = get_wch(&value);
  if (status == ERR) return std::nullopt;
  return RawInput{status == KEY_CODE_YES, static_cast<char32_t>(value)};
}

Bytes TerminalBackend::pollKey() {
  for (std::optional<RawInput> input; (input = nextInput());) {
    Bytes key;
    if (input->keyCode && input->value == KEY_RESIZE) {
      redrawAll();
    } else if (input->keyCode) {
      key = pcKeyForKeyCode(static_cast<int>(input->value));
    } else if (input->value == 0x1B) {
      // ncurses has waited the escape delay for a sequence it knows; what
      // still follows at once is one it does not know, or an Alt key.
      const EscapeResult escape = decodeEscape([this] { return nextInput(); });
      if (escape.handBack) unget_wch(static_cast<wchar_t>(escape.handBack->value));
      key = escape.key;
    } else {
      key = pcKeyForCharacter(input->value);
    }
    if (!key.empty()) return key;
  }
  return Bytes();
}

void TerminalBackend::waitForKey() {
  pollfd input{STDIN_FILENO, POLLIN, 0};
  const int ready = ::poll(&input, 1, -1);
  if (ready < 0 && errno != EINTR) throw ProgramError(std::string("waiting for a key: ") + std::strerror(errno));
  // Called only when no key could be read: a hang-up now means no more keys
  // will come, even where the poll also reports input (the end of the file).
  if (ready > 0 && (input.revents & (POLLHUP | POLLERR | POLLNVAL))) throw ProgramError("the terminal has gone");
}

void TerminalBackend::bell() { beep(); }

std::unique_ptr<ConsoleBackend> openTextConsole() { return std::make_unique<TerminalBackend>(); }

}  // namespace vorquill
