// The mouse service over the driver: what the reset finds, the show count on both sides, and
// positions in text cells.
#include <gtest/gtest.h>

#include "rtty/mouse/mouse.h"
#include "platform/pc/mouse_hardware.h"
#include "rtty/rtty.h"
#include "support/station.h"

namespace {

using test::Station;
using test::StationOptions;
using namespace std::chrono_literals;

bool pointer_visible() {
  int column = 0, row = 0;
  return pc::mouse_pointer_cell(column, row);
}

struct Machine {
  const char* name;
  bool mouse;
  bool listed;  // false: a mouse on a serial port
  int found;
  std::uint16_t status;
  std::uint16_t shown_status;  // after MouseON
  bool visible;                // the pointer, after MouseON
  int buttons;                 // GetmouseXY during a left click
};

void PrintTo(const Machine& m, std::ostream* out) { *out << m.name; }

class MouseMachines : public testing::TestWithParam<Machine> {};

TEST_P(MouseMachines, InitialiseShowAndPoll) {
  const Machine& m = GetParam();
  StationOptions options;
  options.mouse = m.mouse;
  Station s(options);
  if (!m.listed) s.edge().mouse().unlist();
  EXPECT_EQ(mouseinit(), m.found);
  EXPECT_EQ(mousestatus, m.status);
  MouseON();
  EXPECT_EQ(mousestatus, m.shown_status);
  EXPECT_EQ(pointer_visible(), m.visible);
  s.click_at(10, 5, 1);
  EXPECT_EQ(GetmouseXY(), m.buttons);
  MouseOFF();
  EXPECT_EQ(mousestatus, m.status);
  EXPECT_FALSE(pointer_visible());
}

INSTANTIATE_TEST_SUITE_P(
    Mouse, MouseMachines,
    testing::Values(
        // Without a driver the requests still go out, to nobody; no click is ever seen.
        Machine{"NoDriver", false, true, 0, 0x0101, 0x0301, false, 0},
        Machine{"PointingDevice", true, true, 1, 0x0102, 0x0302, true, 1},
        // The BIOS does not list it: the pointer is never shown, but a click still counts.
        Machine{"SerialMouse", true, false, -1, 0x0000, 0x0000, false, 1}),
    [](const testing::TestParamInfo<Machine>& info) { return info.param.name; });

TEST(Mouse, TheTerminalShowsThePointerOnceAndHidesItOnTheFirstOff) {
  Station s;
  MouseInitialize();
  MouseON();
  MouseON();
  EXPECT_EQ(mscnt, 1);
  EXPECT_TRUE(pointer_visible());
  MouseOFF();
  EXPECT_EQ(mscnt, 0);
  EXPECT_FALSE(pointer_visible());
  // The exit's MouseOFF with the pointer hidden only lowers the count.
  MouseOFF();
  EXPECT_EQ(mscnt, -1);
  EXPECT_EQ(mousestatus & MOUSE_SHOWN, 0);
}

TEST(Mouse, AHideOfAHiddenPointerNeverReachesTheDriver) {
  Station s;
  mouseinit();
  mouseshow();
  mousehidd();
  mousehidd();
  // Had the second hide gone out, the driver's count would be -2 and one show would not do.
  mouseshow();
  EXPECT_TRUE(pointer_visible());
  mouseshow();
  mousehidd();
  EXPECT_FALSE(pointer_visible());
}

TEST(Mouse, PositionsInCells) {
  struct Case {
    int column, row, buttons;
    int mx, my, mcx, mcy, stat;
  };
  const Case cases[] = {
      {1, 1, 0, 0, 0, 0, 0, 0},
      {80, 25, 0, 632, 192, 79, 24, 0},
      {3, 2, 1, 16, 8, 2, 1, 1},
      {40, 12, 3, 312, 88, 39, 11, 3},  // left and right together
      {40, 12, 2, 312, 88, 39, 11, 2},
      {120, 60, 4, 632, 192, 79, 24, 4},  // a terminal larger than the screen: its edge
  };
  Station s;
  MouseInitialize();
  for (const Case& c : cases) {
    s.mouse_at(0s, c.column, c.row, c.buttons);
    EXPECT_EQ(GetmouseXY(), c.stat) << c.column << "," << c.row;
    EXPECT_EQ(mx, c.mx);
    EXPECT_EQ(my, c.my);
    EXPECT_EQ(mcx, c.mcx);
    EXPECT_EQ(mcy, c.mcy);
  }
}

TEST(Mouse, AMovingVisiblePointerIsRedrawnOnlyWhenItChangesCell) {
  Station s;
  MouseInitialize();
  MouseON();
  int changes = s.edge().mouse().pointer_changes();
  EXPECT_EQ(s.edge().mouse().reporting(), pc::MouseReporting::motion);
  s.mouse_at(0s, 10, 5, 0);
  GetmouseXY();
  EXPECT_EQ(s.edge().mouse().pointer_changes(), changes + 1);
  pc::mouse_moved(9 * 8 + 7, 4 * 8 + 3, 0);  // within the same cell
  EXPECT_EQ(s.edge().mouse().pointer_changes(), changes + 1);
  int column = 0, row = 0;
  ASSERT_TRUE(pc::mouse_pointer_cell(column, row));
  EXPECT_EQ(column, 10);
  EXPECT_EQ(row, 5);
  MouseOFF();
  EXPECT_EQ(s.edge().mouse().reporting(), pc::MouseReporting::presses);
}

TEST(Mouse, WaitingForTheButtonsSleepsUntilTheyComeUp) {
  Station s;
  MouseInitialize();
  s.click_at(10, 5, 1, 0s, 400ms);
  int polls = 0;
  s.run_operation([&] {
    ASSERT_EQ(GetmouseXY(), 1);
    while (GetmouseXY() != 0) ++polls;
  });
  EXPECT_GE(s.now(), test::Duration(400ms));
  EXPECT_LT(s.now(), test::Duration(401ms));
  EXPECT_LT(polls, 10);
}

}  // namespace
