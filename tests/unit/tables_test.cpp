// The Baudot code tables and the settings tables with their derived values.
#include <gtest/gtest.h>

#include <cstring>

#include "rtty/rtty.h"

namespace {

// A state of 0 marks a code that goes out the same in either shift; -1 marks a character with no
// record at all.
struct Encoding {
  int ch;
  int state;
  int baudot;
};

// The record a transmit encoder finds for a character, or {-1, SHIFTCODE} when it has none.
Encoding encode(int ch) {
  int i = table3index(ch);
  // The index must be checked before table3 is read. A record may itself hold SHIFTCODE, so both
  // kinds of unsendable character give the same baudot here.
  if (i < 0) return {ch, -1, SHIFTCODE};
  return {ch, table3[i].state, table3[i].baudot};
}

TEST(Baudot, EncodingTable) {
  // 'E' and '3' share code 1 and differ only in state; 'e' encodes just as 'E' does.
  const Encoding cases[] = {
      {'E', LTRS, 1},  {'e', LTRS, 1},  {'3', FIGS, 1},  {'\a', FIGS, 5},  {'S', LTRS, 5},
      {'/', FIGS, 29}, {'z', LTRS, 17}, {'?', FIGS, 25}, {' ', 0, SPACE},  {'\n', 0, LF},
      {'\r', 0, CR},   {'\0', 0, BLANK}, {0x1B, 0, FIGS}, {0x1F, 0, LTRS},
  };
  for (const Encoding& c : cases) {
    Encoding got = encode(c.ch);
    EXPECT_EQ(got.state, c.state) << "character " << c.ch;
    EXPECT_EQ(got.baudot, c.baudot) << "character " << c.ch;
  }
}

TEST(Baudot, CharactersThatCannotBeSent) {
  for (int ch : {0x60, 0x7B, 0x7C, 0x7D, 0x7E, 0x7F, 0x40, 0x25, 0x2A, 0x2B, 0x3C, 0x3D, 0x3E,
                 0x5B, 0x5F, 0x01, 0x09, 0x1A, 0x80, -1}) {
    EXPECT_EQ(encode(ch).baudot, SHIFTCODE) << "character " << ch;
  }
}

TEST(Baudot, DecodingTable) {
  EXPECT_EQ(table1[1], 'E');
  EXPECT_EQ(table1[32 + 1], '3');
  EXPECT_EQ(table1[5], 'S');
  EXPECT_EQ(table1[32 + 5], '\a');
  // The two shift codes, 27 and 31, hold no character in either half of the table: 32 + 27 = 59
  // and 32 + 31 = 63.
  for (int shift : {27, 31, 59, 63}) EXPECT_EQ(table1[shift], SHIFTCODE);
  EXPECT_EQ(table1[0], '\0');
  EXPECT_EQ(table1[32], '\0');
}

// Every character the encoders send with a shift decodes back to itself in that case.
TEST(Baudot, TablesAgree) {
  // Stops short of the lower case letters, which decode as capitals: 'e' goes out as 1 and
  // table1[1] is 'E'.
  for (int ch = 0; ch < 0x60; ++ch) {
    const table3entry& e = table3[ch];
    if (e.baudot == SHIFTCODE || e.state == 0) continue;
    // The FIGS half of table1 starts at 32, so '3' with code 1 is looked up at 33.
    int offset = e.state == FIGS ? 32 : 0;
    EXPECT_EQ(table1[offset + e.baudot], static_cast<char>(ch)) << "character " << ch;
  }
}

TEST(Settings, LabelsEndInOneColumn) {
  for (const configentry& e : config) {
    EXPECT_EQ(std::strlen(e.menu), 34u) << e.key;
    EXPECT_STREQ(e.menu + 31, " : ") << e.key;
    EXPECT_GE(e.condx, 0);
    EXPECT_LT(e.condx, e.num);
  }
}

TEST(Settings, ChoiceNumbers) {
  struct Case {
    int entry;
    int condx;
    int number;
  } cases[] = {{SPEED, 2, 56}, {SPEED, 3, 75}, {SHIFT, 2, 850}, {ADP, 0, 5}, {ACP, 4, 65},
               {PORT, 5, 6}};
  for (const Case& c : cases) {
    // The choice stays set after the loop: the last SPEED case leaves index 3, which the
    // choicetext check below reads.
    config[c.entry].condx = static_cast<std::int16_t>(c.condx);
    EXPECT_EQ(choicenum(c.entry), c.number) << config[c.entry].key;
  }
  EXPECT_STREQ(choicetext(SPEED), "75 ");
}

}  // namespace
