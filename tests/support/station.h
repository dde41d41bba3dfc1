// A whole station on the simulated machine: the terminal's real code started on the sim
// edges, driven by scripted keys, and read back through the screen and its files.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/sim/sim_edge.h"
#include "platform/sim/sim_line.h"
#include "platform/sim/tone_recorder.h"
#include "support/temp_directory.h"

namespace test {

using namespace std::chrono_literals;
using Duration = std::chrono::microseconds;

struct StationOptions {
  std::vector<std::string> args{"morvanti"};
  std::vector<std::pair<std::string, std::string>> files{};  // name, contents
  std::vector<int> absent_ports{};  // COM ports (0-7) without a UART; the others have sim lines
  bool mouse = true;  // the terminal has a pointing device
  // What the operator types when start-up asks for the own call sign; empty: the test
  // scripts the answer itself.
  std::string own_call = "JA1ZZZ";
};

// What the screen shows: absolute 1-based positions, column first.
class Screen {
 public:
  char code(int column, int row) const;
  int fg(int column, int row) const;
  int bg(int column, int row) const;
  // The cells from column `from` to `to` of a row as the operator sees them, in UTF-8.
  std::string text(int row, int from = 1, int to = 80) const;
  // Text colour and background of each cell of the range, as one "fg/bg" word per run of cells
  // of the same colours, for example "15/0*5 10/0*3".
  std::string colours(int row, int from = 1, int to = 80) const;
  // Every cell of the receive window, code and attribute, for comparing it before and after.
  std::string window_cells() const;
  int cursor_column() const;
  int cursor_row() const;
  bool cursor_shown() const;
};

class Station {
 public:
  explicit Station(StationOptions options = {});
  ~Station();
  Station(const Station&) = delete;
  Station& operator=(const Station&) = delete;

  // Start-up, as far as the main loop.
  void start();
  // Keys arrive now, one after the other.
  void type(std::initializer_list<std::uint16_t> keys);
  void type(const std::vector<std::uint16_t>& keys);
  // A key arrives at a moment counted from now.
  void at(Duration from_now, std::uint16_t key);
  // Main-loop passes until the virtual clock has moved this far, or the program has left.
  void run_for(Duration duration);
  void run_passes(int passes);
  // Runs a step of the program's own code that may leave the program.
  void leave_with(void (*step)());
  // Runs one operation of the program to its end, as the main loop would call it; input
  // scripted within `within` from now reaches it while it waits.
  void run_operation(const std::function<void()>& operation, Duration within = 10s);

  // The mouse pointer goes to a cell (1-based) with these buttons held (bit 0 left, bit 1
  // right, bit 2 middle), at a moment counted from now.
  void mouse_at(Duration from_now, int column, int row, int buttons);
  // The buttons pressed on a cell at `from_now` and all released `held` later.
  void click_at(int column, int row, int buttons = 1, Duration from_now = Duration(0),
                Duration held = 100ms);

  Screen screen() const { return {}; }
  pc::sim::SimEdge& edge() { return edge_; }
  // The line of COM port n (0-7).
  pc::sim::SimLine& line(int com) { return *lines_[com]; }
  pc::sim::ToneRecorder& speaker() { return speaker_; }
  // Characters arrive on a line one after the other, `gap` apart, the first at `from_now`.
  void receive_on(int com, const std::vector<int>& characters, Duration from_now = Duration(0),
                  Duration gap = Duration(150'000));
  Duration now();
  bool exited() const { return exited_; }
  int exit_code() const { return exit_code_; }
  std::string file(const std::string& name) const;
  const std::string& directory() const { return directory_.path(); }

 private:
  template <typename Step>
  void guarded(Step step);

  StationOptions options_;
  pc::sim::SimEdge edge_;
  std::vector<std::unique_ptr<pc::sim::SimLine>> lines_;
  pc::sim::ToneRecorder speaker_;
  TempDirectory directory_{"morvanti-station"};
  std::string previous_directory_;
  bool exited_ = false;
  int exit_code_ = -1;
};

}  // namespace test
