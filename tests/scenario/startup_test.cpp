// The screen right after start-up, cell for cell and colour for colour.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rtty/rtty.h"
#include "support/station.h"

namespace {

using test::Station;
using namespace std::chrono_literals;

// Entry 0 is screen row 1, so row r is compared with startup_rows[r - 1]. Each string must fill
// all 80 cells of its row, and the values in rows 21 and 23 must match the built-in settings.
const char* const startup_rows[24] = {
    "┌──────────────────────────────────────────────────────────────────────────────┐",
    "│                                                                              │",
    "│                                                                              │",
    "│                                                                              │",
    "│                                                                              │",
    "│                                                                              │",
    "│                                                                              │",
    "│                                                                              │",
    "│                                                                              │",
    "│                                                                              │",
    "│                                                                              │",
    "│                                                                              │",
    "│                                                                              │",
    "│                                                                              │",
    "│                                                                              │",
    "│                                                                              │",
    "│                                                                              │",
    "│                                                                              │",
    "│                                                                              │",
    "├─────────────────────┬─────────┬───────────────────┬──────────────────────────┤",
    "│ CALL:N/A            │ RST:599 │ NAME:OM           │ QTH:N/A                  │",
    "├─────────────────────┴─────────┴───────────────────┴────────────────────┬─────┤",
    "│ CNDX:RX    BAUD:45    UOS:ON    DDL:ON    ADC:OFF    ACR:ON    KOS:OFF │ LTR │",
    "└────────────────────────────────────────────────────────────────────────┴─────┘",
};

TEST(Startup, DrawsTheScreenWithTheBuiltInValues) {
  Station s;
  s.start();
  for (int row = 1; row <= 24; ++row) {
    EXPECT_EQ(s.screen().text(row), startup_rows[row - 1]) << "row " << row;
  }
  // The table ends at row 24; the row below the frame is checked here and must be blank through
  // column 79.
  EXPECT_EQ(s.screen().text(25, 1, 79), std::string(79, ' '));
}

TEST(Startup, ColoursOfTheScreen) {
  Station s;
  s.start();
  for (int row = 1; row <= 24; ++row) {
    // These two rows hold the coloured values and are compared run by run below.
    if (row == 21 || row == 23) continue;
    // A run reads foreground/background*cells, so this is a whole row of 80 white cells on black.
    EXPECT_EQ(s.screen().colours(row), "15/0*80") << "row " << row;
  }
  // The runs must add up to 80 cells: 7 for the frame and "CALL:", then 3 green ones for "N/A",
  // and so on.
  EXPECT_EQ(s.screen().colours(21),
            "15/0*7 10/0*3 15/0*18 10/0*3 15/0*8 10/0*2 15/0*17 10/0*3 15/0*19");
  // Values are green (10), but OFF is light red (12). ON is coloured over three cells, its
  // trailing blank included, so it takes the same width as OFF.
  EXPECT_EQ(s.screen().colours(23),
            "15/0*7 10/0*2 15/0*9 10/0*2 15/0*8 10/0*3 15/0*7 10/0*3 15/0*7 12/0*3 15/0*8 "
            "10/0*3 15/0*7 12/0*3 15/0*8");
  // Without a settings file start-up asked for the own call; its prompt is erased in white.
  EXPECT_EQ(s.screen().colours(25, 1, 79), "15/0*79");
}

TEST(Startup, LeavesTheReceiveWindowReady) {
  Station s;
  s.start();
  EXPECT_EQ(s.screen().cursor_column(), 3);
  EXPECT_EQ(s.screen().cursor_row(), 2);
  EXPECT_GE(s.now(), test::Duration(1s));  // the banner stood for a second
  // Printing without positioning first shows that start-up left both the cursor and the white
  // colour in place. Note that code() and fg() take the column first, while text() takes the row
  // first.
  pc::print("X");
  EXPECT_EQ(s.screen().code(3, 2), 'X');
  EXPECT_EQ(s.screen().fg(3, 2), 15);
}

TEST(Startup, DerivedValuesWithoutSettings) {
  Station s;
  s.start();
  EXPECT_EQ(space, 2125);
  // The mark lies above the space by the shift: 2125 + 170 = 2295.
  EXPECT_EQ(mark, 2295);
  EXPECT_EQ(period, 15);
  EXPECT_EQ(crlfpos, 50);
  // Agrees with 1000 / 45 cut to a whole number; 75 baud likewise gives 13 in the settings file
  // test below.
  EXPECT_EQ(weight, 22);
  EXPECT_EQ(state, LTRS);
  EXPECT_EQ(logfile, nullptr);
}

}  // namespace

namespace {

// The program name counts as the first argument. Only a list of exactly two selects another file;
// with a third one the default file is read again.
TEST(Startup, SettingsFileComesFromTheOnlyArgument) {
  struct Case {
    std::vector<std::string> args;
    const char* speed;
  } cases[] = {
      {{"morvanti"}, "50 "},
      {{"morvanti", "OTHER.CFG"}, "75 "},
      {{"morvanti", "OTHER.CFG", "x"}, "50 "},
  };
  for (const Case& c : cases) {
    // Both files exist in every case and differ in speed, so the speed in the status row tells
    // which one was read.
    Station s{{.args = c.args,
               .files = {{"MORVANTI.CFG", "SPEED:50 \n"}, {"OTHER.CFG", "SPEED:75 \n"}}}};
    s.start();
    EXPECT_EQ(s.screen().text(23, 19, 21), c.speed) << c.args.size() << " arguments";
  }
}

TEST(Startup, OpensThePortTwiceAndDerivesFromTheFile) {
  Station s{{.files = {{"MORVANTI.CFG", "SPEED:75 \nSHIFT:850\nADP:5\nACP:65\n"}}}};
  s.start();
  // Must stop the test on failure, since both elements are indexed next. The first opening uses
  // the built-in 45 baud (115200 / 45 = 2560), the second the file's 75 (115200 / 75 = 1536).
  ASSERT_EQ(s.line(0).configurations().size(), 2u);
  EXPECT_EQ(s.line(0).configurations()[0].divisor, 2560u);
  EXPECT_EQ(s.line(0).configurations()[1].divisor, 1536u);
  EXPECT_EQ(mark, 2975);
  EXPECT_EQ(s.edge().unit_shift_hz(), 850u);  // a built-in unit follows the file's shift
  EXPECT_EQ(period, 5);
  EXPECT_EQ(crlfpos, 65);
  EXPECT_EQ(weight, 13);
}

TEST(Startup, AnotherPortInTheFileReleasesTheFirst) {
  Station s{{.files = {{"MORVANTI.CFG", "PORT:2\n"}}}};
  // Read before start-up, because opening a port changes the mask.
  std::uint8_t master = pc::port_in(0x21);
  s.start();
  EXPECT_EQ(COM[0].base_is_set, 0);
  EXPECT_EQ(COM[1].base_is_set, 1);
  // 0xF7 clears bit 3 alone. Bit 4 must be back at its earlier value, although the first port had
  // been opened in between.
  EXPECT_EQ(pc::port_in(0x21), master & 0xF7);  // line 3 open, line 4 as it was
  s.receive_on(1, {14, 23});
  // An A sent to the released port must not show up: the third cell stays blank after CQ.
  s.receive_on(0, {3});
  s.run_for(1s);
  EXPECT_EQ(s.screen().text(2, 3, 5), "CQ ");
}

}  // namespace
