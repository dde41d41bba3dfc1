// The keys of the settings screen: moving between the rows and stepping through the choices.
#include <gtest/gtest.h>

#include "rtty/rtty.h"

namespace {

constexpr int UP = 72, DOWN = 80, LEFT = 75, RIGHT = 77;

struct KeyCase {
  const char* what;
  int row;    // selected row before the key
  int condx;  // its choice before the key
  int c;
  bool changed;
  int row_after;
  int condx_after;  // of the row selected before the key
};

TEST(ConfigKeys, KeyTable) {
  const KeyCase cases[] = {
      {"Up", 3, 1, UP, true, 2, 1},
      {"Up on the first row", 0, 0, UP, false, 0, 0},
      {"Down", 3, 1, DOWN, true, 4, 1},
      {"Down on the last row", 10, 0, DOWN, false, 10, 0},
      {"Left", 9, 3, LEFT, true, 9, 2},
      {"Left on the first choice", 9, 0, LEFT, false, 9, 0},
      {"Right", 9, 3, RIGHT, true, 9, 4},
      {"Right on the last choice", 9, 4, RIGHT, false, 9, 4},
      {"Right on the last of two", 0, 1, RIGHT, false, 0, 1},
      {"H is Up", 5, 0, 'H', true, 4, 0},
      {"P is Down", 5, 0, 'P', true, 6, 0},
      {"K is Left", 10, 5, 'K', true, 10, 4},
      {"M is Right", 10, 4, 'M', true, 10, 5},
      {"the 0 before a scan code", 5, 1, 0, false, 5, 1},
      {"lower-case p", 5, 1, 'p', false, 5, 1},
      {"Enter", 5, 1, 13, false, 5, 1},
  };
  for (const KeyCase& c : cases) {
    for (configentry& entry : config) entry.condx = 0;
    config[c.row].condx = static_cast<std::int16_t>(c.condx);
    int y = c.row;
    EXPECT_EQ(configkey(c.c, y), c.changed) << c.what;
    EXPECT_EQ(y, c.row_after) << c.what;
    EXPECT_EQ(config[c.row].condx, c.condx_after) << c.what;
    for (int i = 0; i < configentries; ++i) {
      if (i != c.row) {
        EXPECT_EQ(config[i].condx, 0) << c.what << ", entry " << i;
      }
    }
  }
}

}  // namespace
