// The type-ahead queue on row 25: what typing shows, Backspace, the bound, the main loop
// taking the front entry, and the keys queued behind an operation that reads its own keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rtty/rtty.h"
#include "support/keys.h"
#include "support/station.h"
#include "support/teleprinter.h"

namespace {

using test::key;
using test::keys;
using test::Station;
using namespace std::chrono_literals;

// Queues keys without letting the main loop remove them.
void queue(Station& s, std::initializer_list<std::uint16_t> keys) {
  s.type(keys);
  for (std::size_t i = 0; i < keys.size(); ++i) scankey();
  (void)s;
}

std::string queue_row(Station& s, int to = 12) { return s.screen().text(25, 1, to); }

TEST(TypeAhead, QueuedKeysAreShownInYellow) {
  Station s;
  s.start();
  queue(s, {key('c'), key('q'), test::KEY_ENTER, KEY_F1, key('1')});
  EXPECT_EQ(ptr, 5);
  EXPECT_EQ(queue_row(s), " CQ↵ 1      ");  // F1 takes a cell and shows nothing
  EXPECT_EQ(s.screen().fg(2, 25), 14);
  EXPECT_EQ(keybuff[1] & 0xFF, 'c');  // shown in upper case, kept as typed
}

TEST(TypeAhead, BackspaceRemovesTheNewestEntry) {
  Station s;
  s.start();
  queue(s, {key('a'), key('b'), test::KEY_BACKSPACE});
  EXPECT_EQ(ptr, 1);
  EXPECT_EQ(queue_row(s), " A          ");
  EXPECT_EQ(s.screen().fg(3, 25), 15);
}

TEST(TypeAhead, BackspaceWithAnEmptyQueue) {
  Station s;
  s.start();
  queue(s, {test::KEY_BACKSPACE});
  EXPECT_EQ(ptr, 0);
  EXPECT_EQ(s.screen().text(25, 2, 2), " ");
  EXPECT_EQ(s.screen().colours(25, 2, 2), "15/0*1");
}

// The entry being executed is on its way and cannot be taken back: a Backspace while it runs
// alone leaves it where it is, so the keys typed after it are all kept, and all sent.
TEST(TypeAhead, BackspaceWhileTheFrontEntryRunsLosesNoLaterKey) {
  Station s;
  s.start();
  s.type({KEY_CTRL_R});  // a line of RY, some 11 s on the air
  s.at(2s, test::KEY_BACKSPACE);
  s.at(3s, key('a'));
  s.at(4s, key('b'));
  s.run_for(1s);  // the pass that executes Ctrl+R ends with the line
  EXPECT_EQ(ptr, 2);
  EXPECT_EQ(queue_row(s, 6), " AB   ");
  s.run_for(1s);
  EXPECT_EQ(ptr, 0);
  std::vector<std::uint8_t> sent = s.line(0).sent_characters();
  std::vector<std::uint8_t> letters;
  for (std::uint8_t code : sent) {
    if (code == 3 || code == 25) letters.push_back(code);
  }
  EXPECT_EQ(letters, (std::vector<std::uint8_t>{3, 25}));  // A, then B
}

TEST(TypeAhead, TheBoundOf77DropsFurtherKeys) {
  Station s;
  s.start();
  for (int i = 0; i < 77; ++i) queue(s, {key('x')});
  std::string full = s.screen().text(25, 1, 80);
  queue(s, {key('y')});
  EXPECT_EQ(ptr, 77);
  EXPECT_EQ(s.screen().text(25, 1, 80), full);
  EXPECT_EQ(s.screen().text(25, 78, 80), "X  ");
}

TEST(TypeAhead, TheLoopTakesTheFrontEntryAndRedraws) {
  Station s;
  s.start();
  queue(s, {key('a'), key('b')});
  s.run_passes(1);
  EXPECT_EQ(ptr, 1);
  EXPECT_EQ(keybuff[1] & 0xFF, 'b');
  EXPECT_EQ(queue_row(s, 4), " B  ");
  s.run_passes(1);
  EXPECT_EQ(ptr, 0);
  EXPECT_EQ(queue_row(s, 4), "    ");
}

TEST(TypeAhead, KeysTypedWhileIdleAreTakenInOrder) {
  Station s;
  s.start();
  s.at(100ms, key('a'));
  s.at(300ms, key('b'));
  s.run_for(200ms);
  EXPECT_EQ(ptr, 0);
  EXPECT_TRUE(s.edge().keys_left());
  s.run_for(200ms);
  EXPECT_FALSE(s.edge().keys_left());
  EXPECT_EQ(ptr, 0);
}

TEST(TypeAhead, SendText1ReplacesTheQueueOnlyWhileTransmitting) {
  Station s;
  s.start();
  queue(s, {key('a'), key('b')});
  sendtext1("N/A ");
  EXPECT_EQ(ptr, 2);
  transmitting = 1;
  sendtext1("N/A ");
  EXPECT_EQ(ptr, 5);
  EXPECT_EQ(keybuff[1] & 0xFF, 'a');
  EXPECT_EQ(keybuff[2], 'N');
  EXPECT_EQ(keybuff[5], ' ');
  sendtext1("");
  EXPECT_EQ(ptr, 1);
}

struct TakeOver {
  const char* name;
  bool receiving;                      // the operation runs only while receiving
  std::uint16_t operation;             // its key, queued behind what is being sent
  std::vector<std::uint16_t> answers;  // what the operator types once it has begun
  const char* printed;                 // the whole transmission, as a teleprinter prints it
};

// An operation that takes over the keyboard (a screen, a prompt, a message file or a time
// stamp going out) keeps every key queued behind it: all of them go out once it is done, in
// the order typed. Those that run only while receiving are reached through KOS: its
// transmission, a DE message that returns to receive, the operation, and the keys behind it
// switch to transmit again.
TEST(TakeOver, EveryKeyTypedBehindTheOperationGoesOut) {
  const TakeOver cases[] = {
      {"help", false, KEY_F9, {key(' ')}, "ABXY"},
      {"settings screen", false, KEY_F10, {KEY_ESC}, "ABXY"},
      {"message browser", false, KEY_CTRL_F, {KEY_ESC}, "ABXY"},
      {"message file", false, KEY_ALT_1, {}, "ABMSG\r\nXY"},
      // Its z is typed while the stamp goes out.
      {"time stamp", false, KEY_CTRL_T, {key('z')}, "ABFRI JAN 01 00:00:03 2027 (UTC)XYZ"},
      {"QSO entry", true, KEY_ALT_C, keys("K1ABC\r"), "ADE JA1ZZZ JA1ZZZ JA1ZZZ KKK\r\nXY"},
      {"quit question", true, KEY_ESC, {key('n')}, "ADE JA1ZZZ JA1ZZZ JA1ZZZ KKK\r\nXY"},
  };
  for (const TakeOver& c : cases) {
    Station s{{.files = {{"MORVANTI.CFG", c.receiving ? "CALL:JA1ZZZ\nKOS:ON\n"
                                                      : "CALL:JA1ZZZ\nDIDDLE:OFF\n"},
                         {"RTTY1.TXT", "MSG\n"}}}};
    s.start();
    if (c.receiving) {
      s.type({key('a'), KEY_CTRL_D, c.operation, key('x'), key('y')});
    } else {
      s.type({KEY_F1});
      s.run_for(1s);
      s.type({key('a'), key('b'), c.operation, key('x'), key('y')});
    }
    test::Duration at = c.receiving ? 10s : 2s;  // once the operation has begun
    for (std::uint16_t k : c.answers) s.at(at += 100ms, k);
    s.run_for(20s);
    EXPECT_EQ(test::printed(s.line(0).sent_characters()), c.printed) << c.name;
    EXPECT_EQ(ptr, 0) << c.name;
  }
}

}  // namespace
