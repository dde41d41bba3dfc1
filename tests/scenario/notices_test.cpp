// What the machine tells the operator about its devices: in the receive window only, once the
// terminal is back there, wrapped at blanks, and about the speaker only while tones are sent.
#include <gtest/gtest.h>

#include <string>

#include "platform/machine/machine.h"
#include "rtty/rtty.h"
#include "support/keys.h"
#include "support/station.h"

namespace {

using test::Station;
using namespace std::chrono_literals;

constexpr std::uint16_t KEY_RIGHT = 0x4D00;
const char* const busy =
    "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0 is in use by another program.";

// The operator is asked for the own call on row 25 first; the notice of the absent port waits
// for the receive window and then stands in it, broken between words.
TEST(Notices, WaitForTheReceiveWindowAndWrapAtBlanks) {
  Station s{{.absent_ports = {0}}};
  pc::mark_absent(0, busy);
  bool prompted = false;
  s.edge().on_idle = [&] {
    if (s.screen().text(25, 2, 13) != "YOUR CALL : ") return;
    prompted = true;
    EXPECT_EQ(s.screen().text(3, 1, 2), "│ ");
    EXPECT_EQ(s.screen().text(25, 14, 20).find("COM1"), std::string::npos);
    EXPECT_EQ(s.screen().text(2, 3, 8), "      ");
  };
  s.start();
  s.edge().on_idle = nullptr;
  ASSERT_TRUE(prompted);
  s.run_for(200ms);
  EXPECT_EQ(s.screen().text(2, 3, 78),
            "COM1: /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0 is in  ");
  EXPECT_EQ(s.screen().text(3, 3, 27), "use by another program.  ");
  EXPECT_EQ(s.screen().fg(3, 3), 12);
  EXPECT_EQ(s.screen().text(25, 1, 80), std::string(80, ' '));
  EXPECT_EQ(s.screen().cursor_row(), 4);
  EXPECT_EQ(s.screen().cursor_column(), 3);
  s.run_for(2s);
  EXPECT_EQ(s.screen().text(4, 3, 10), "        ");  // told once
}

// A notice starts on a line of its own after received text; a word that fills the line to the
// window's edge leaves no blank to begin the next; a word wider than the window is cut at its
// edge.
TEST(Notices, LinesOfTheirOwnBrokenOnlyWhereTheyMust) {
  Station s;
  s.start();
  s.receive_on(0, {14, 23});  // CQ
  s.run_for(400ms);
  pc::post_notice((std::string(76, 'A') + " B " + std::string(90, 'C')).c_str());
  s.run_for(100ms);
  EXPECT_EQ(s.screen().text(2, 3, 78), std::string(76, 'A'));
  EXPECT_EQ(s.screen().text(3, 3, 4), "B ");
  EXPECT_EQ(s.screen().text(4, 3, 78), std::string(76, 'C'));
  EXPECT_EQ(s.screen().text(5, 3, 17), std::string(14, 'C') + " ");
  EXPECT_EQ(s.screen().text(6, 3, 5), "CQ ");  // the line under way goes on below
  EXPECT_EQ(s.screen().cursor_row(), 6);
}

// The sound card's trouble is none of a COMM-mode operator's business; it is told at start-up
// in AFSK mode, or once the settings screen selects AFSK.
TEST(Notices, TheSpeakerIsToldOfOnlyInAfskMode) {
  const char* const notice = "No sound card found: AFSK tones are not played.";
  {
    Station s{{.files = {{"MORVANTI.CFG", "CALL:JA1ZZZ\nFUNC:AFSK\n"}}}};
    pc::post_speaker_notice(notice);
    s.start();
    s.run_for(200ms);
    EXPECT_EQ(s.screen().text(2, 3, 49), notice);
  }
  Station s{{.files = {{"MORVANTI.CFG", "CALL:JA1ZZZ\n"}}}};
  pc::post_speaker_notice(notice);
  s.start();
  s.run_for(2s);
  EXPECT_EQ(s.screen().text(2, 3, 49), std::string(47, ' '));
  s.at(100ms, KEY_RIGHT);  // FUNC, the first row, from COMM to AFSK
  s.at(200ms, test::KEY_ENTER);
  s.run_operation(set_config);
  ASSERT_EQ(config[FUNC].condx, 1);
  s.run_for(200ms);
  EXPECT_EQ(s.screen().text(2, 3, 49), notice);
}

}  // namespace

namespace {

// A notice that arrives while the operator types takes the place of the line under way, which
// goes on after it whole: the notice never splits a word.
TEST(Notices, ComeBetweenTheLinesOfTypedText) {
  Station s;
  s.start();
  s.type({KEY_F1});
  s.run_for(1500ms);
  s.type(test::keys("HE"));
  s.run_for(1s);
  pc::post_notice("MORVANTI_PTT rigctld:localhost:4532: the rig went away.");
  s.type(test::keys("LLO"));
  s.run_for(2s);
  EXPECT_EQ(s.screen().text(2, 3, 57), "MORVANTI_PTT rigctld:localhost:4532: the rig went away.");
  EXPECT_EQ(s.screen().fg(3, 2), 12);
  EXPECT_EQ(s.screen().text(3, 3, 9), "HELLO  ");
  EXPECT_EQ(s.screen().fg(3, 3), 15);
  EXPECT_EQ(s.screen().text(4, 3, 9), "       ");
  EXPECT_EQ(s.screen().cursor_row(), 3);
}

}  // namespace
