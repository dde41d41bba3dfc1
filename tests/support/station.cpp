/*
 * Builds a simulated machine around the program, drives it by scheduled keys, received characters
 * and mouse events, and reads back what it put on the screen. The constructor prepares the
 * directory, the program state and the devices; start then runs the program's startup, and the run
 * methods repeat its main loop pass by pass. Input is only scheduled against the simulated clock
 * and takes effect when the program runs. Calls into the program go through guarded, which records
 * a program exit and turns later runs into no-ops.
 */
#include "support/station.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <algorithm>

#include "platform/console/console.h"
#include "platform/machine/machine.h"
#include "platform/pc/mouse_hardware.h"
#include "platform/console/glyphs.h"
#include "rtty/rtty.h"
#include "support/keys.h"
#include "support/terminal_state.h"

namespace test {

namespace {
const pc::Cell& cell(int column, int row) { return pc::console().cell(column, row); }

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    // For example U+21B5, the Enter arrow, becomes E2 86 B5: the top 4 bits, then two groups of 6.
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}
}  // namespace

char Screen::code(int column, int row) const { return static_cast<char>(cell(column, row).code); }
// The low four bits of an attribute are the foreground and the rest the background: 0x1E is 14 on
// 1.
int Screen::fg(int column, int row) const { return cell(column, row).attribute & 0x0F; }
int Screen::bg(int column, int row) const { return cell(column, row).attribute >> 4; }
int Screen::cursor_column() const { return pc::console().cursor_column(); }
int Screen::cursor_row() const { return pc::console().cursor_row(); }
bool Screen::cursor_shown() const { return pc::console().cursor_shown(); }

// Code and attribute of 18 rows by 76 columns, 2736 bytes, so comparing two snapshots also finds a
// change of colour alone.
std::string Screen::window_cells() const {
  std::string cells;
  for (int row = 2; row <= 19; ++row) {
    for (int column = 3; column <= 78; ++column) {
      cells += static_cast<char>(cell(column, row).code);
      cells += static_cast<char>(cell(column, row).attribute);
    }
  }
  return cells;
}

std::string Screen::text(int row, int from, int to) const {
  std::string out;
  for (int column = from; column <= to; ++column) {
    const pc::Console& console = pc::console();
    // A double-width character takes two cells but yields one character, so the text can be
    // shorter than the range. When its second cell lies beyond to, the first is shown as a
    // single-byte glyph.
    if (console.half(column, row) == pc::Half::lead && column < to) {
      append_utf8(out, pc::cp932_glyph(cell(column, row).code, cell(column + 1, row).code));
      ++column;
    } else {
      append_utf8(out, pc::glyph(cell(column, row).code));
    }
  }
  return out;
}

// Gives runs of equal attributes as foreground/background*length: three cells of 0x0E and two of
// 0x0F read "14/0*3 15/0*2".
std::string Screen::colours(int row, int from, int to) const {
  std::ostringstream out;
  int run = 0;
  for (int column = from; column <= to; ++column) {
    ++run;
    // The end of the range is tested first, so the cell after it is never looked at and a run is
    // cut there.
    bool last = column == to || cell(column + 1, row).attribute != cell(column, row).attribute;
    if (!last) continue;
    if (out.tellp() > 0) out << ' ';
    out << fg(column, row) << '/' << bg(column, row) << '*' << run;
    run = 0;
  }
  return out.str();
}

Station::Station(StationOptions options) : options_(std::move(options)) {
  previous_directory_ = std::filesystem::current_path();
  // The program opens its files by relative name, so the directory has to change before the files
  // are written and before startup looks for them.
  std::filesystem::current_path(directory_.path());
  for (const auto& [name, contents] : options_.files) {
    std::ofstream(name, std::ios::binary) << contents;
  }
  restore_terminal_state();
  pc::power_on(edge_);
  pc::connect_speaker(&speaker_);
  pc::connect_mouse(options_.mouse ? &edge_.mouse() : nullptr);
  for (int com = 0; com < pc::com_ports; ++com) {
    // An absent port gets a line as well, which keeps the index equal to the port number; it just
    // has no UART that the program could find.
    lines_.push_back(std::make_unique<pc::sim::SimLine>(edge_));
    bool absent = std::find(options_.absent_ports.begin(), options_.absent_ports.end(), com) !=
                  options_.absent_ports.end();
    if (!absent) pc::install_uart(com, *lines_.back());
  }
}

Station::~Station() {
  // The speaker and the mouse are members of this station, so the machine must let go of them
  // before they are destroyed.
  pc::connect_speaker(nullptr);
  pc::connect_mouse(nullptr);
  std::filesystem::current_path(previous_directory_);
}

template <typename Step>
void Station::guarded(Step step) {
  // After an exit the program is not entered again, and exit_code_ keeps the value of the first
  // exit.
  if (exited_) return;
  try {
    step();
  } catch (const pc::sim::ProgramExit& exit) {
    exited_ = true;
    exit_code_ = exit.code;
  }
}

void Station::start() {
  std::vector<char*> argv;
  for (auto& arg : options_.args) argv.push_back(arg.data());
  // argv ends with a null pointer as for main, which the count passed to startup leaves out. The
  // pointers lead into options_.args, so the program may alter the strings in place.
  argv.push_back(nullptr);
  // The operator answers the question for the own call sign when it comes.
  bool answered = options_.own_call.empty();
  auto looking = edge_.on_idle;
  // Wraps any idle hook already set and still calls it. The lambda refers to locals of this
  // method, so the old hook must be back before the return; guarded makes sure of that even if
  // startup exits the program.
  edge_.on_idle = [&] {
    if (!answered && screen().text(25, 2, 13) == "YOUR CALL : ") {
      // Set before typing, since the prompt can still be on the screen at the next idle call and
      // would be answered twice.
      answered = true;
      type(keys(options_.own_call + "\n"));
    }
    if (looking) looking();
  };
  guarded([&] { startup(static_cast<int>(options_.args.size()), argv.data()); });
  edge_.on_idle = looking;
}

void Station::type(std::initializer_list<std::uint16_t> keys) {
  // All keys carry the present time, as typing does not move the clock; the program sees them when
  // it next runs.
  for (std::uint16_t key : keys) edge_.schedule_key(edge_.now_us(), key);
}

void Station::type(const std::vector<std::uint16_t>& keys) {
  for (std::uint16_t key : keys) edge_.schedule_key(edge_.now_us(), key);
}

void Station::at(Duration from_now, std::uint16_t key) {
  edge_.schedule_key(edge_.now_us() + static_cast<std::uint64_t>(from_now.count()), key);
}

void Station::run_for(Duration duration) {
  // Durations count microseconds, the unit of the simulated clock. A pass begun before this moment
  // is finished even if it runs past it, so a long transmission can end well after the duration
  // asked for.
  std::uint64_t until = edge_.now_us() + static_cast<std::uint64_t>(duration.count());
  edge_.set_horizon(until);
  while (!exited_ && edge_.now_us() < until) guarded([] { looppass(); });
}

void Station::run_passes(int passes) {
  // The horizon is the present moment, as passes are counted here and not time.
  edge_.set_horizon(edge_.now_us());
  for (int i = 0; i < passes && !exited_; ++i) guarded([] { looppass(); });
}

void Station::receive_on(int com, const std::vector<int>& characters, Duration from_now,
                         Duration gap) {
  // Times are fixed in advance: with from_now 250 ms and gap 350 ms, two characters arrive at 250
  // and 600 ms.
  auto at = edge_.now_us() + static_cast<std::uint64_t>(from_now.count());
  for (int character : characters) {
    line(com).schedule(at, static_cast<std::uint8_t>(character));
    at += static_cast<std::uint64_t>(gap.count());
  }
}

// For a step expected to end the program: the exit is caught and recorded, and the test goes on.
void Station::leave_with(void (*step)()) { guarded(step); }

void Station::run_operation(const std::function<void()>& operation, Duration within) {
  edge_.set_horizon(edge_.now_us() + static_cast<std::uint64_t>(within.count()));
  guarded(operation);
}

void Station::mouse_at(Duration from_now, int column, int row, int buttons) {
  edge_.mouse().schedule(edge_.now_us() + static_cast<std::uint64_t>(from_now.count()), column,
                         row, buttons);
}

void Station::click_at(int column, int row, int buttons, Duration from_now, Duration held) {
  mouse_at(from_now, column, row, buttons);
  // The release is an event of its own with no buttons down, at the same place.
  mouse_at(from_now + held, column, row, 0);
}

Duration Station::now() { return Duration(edge_.now_us()); }

std::string Station::file(const std::string& name) const {
  // Binary mode keeps CR LF as the program wrote it. A file that does not exist reads as empty.
  std::ifstream in(directory_.path(name), std::ios::binary);
  std::ostringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

}  // namespace test
