// The Baudot code: ITA2 letters with the US teletype figures case.
#include "rtty/rtty.h"

// Decoding: the letters case at the code, the figures case at 32 + the code.
const char table1[64] = {
    '\0', 'E', '\n', 'A', ' ', 'S', 'I', 'U', '\r', 'D', 'R', 'J', 'N', 'F', 'C', 'K', 'T', 'Z', 'L', 'W', 'H', 'Y', 'P', 'Q', 'O', 'B', 'G', '\x7F', 'M', 'X', 'V', '\x7F',
    '\0', '3', '\n', '-', ' ', '\a', '8', '7', '\r', '$', '4', '\'', ',', '!', ':', '(', '5', '"', ')', '2', '#', '6', '0', '1', '9', '?', '&', '\x7F', '.', '/', ';', '\x7F',
};

// Encoding, one record per character 0x00-0x5F: the shift it needs and its code.
const table3entry table3[96] = {
    /* 0x00 */ {0, 0}, {0, SHIFTCODE}, {0, SHIFTCODE}, {0, SHIFTCODE}, {0, SHIFTCODE}, {0, SHIFTCODE}, {0, SHIFTCODE}, {FIGS, 5},
    /* 0x08 */ {0, SHIFTCODE}, {0, SHIFTCODE}, {0, 2}, {0, SHIFTCODE}, {0, SHIFTCODE}, {0, 8}, {0, SHIFTCODE}, {0, SHIFTCODE},
    /* 0x10 */ {0, SHIFTCODE}, {0, SHIFTCODE}, {0, SHIFTCODE}, {0, SHIFTCODE}, {0, SHIFTCODE}, {0, SHIFTCODE}, {0, SHIFTCODE}, {0, SHIFTCODE},
    /* 0x18 */ {0, SHIFTCODE}, {0, SHIFTCODE}, {0, SHIFTCODE}, {0, 27}, {0, SHIFTCODE}, {0, SHIFTCODE}, {0, SHIFTCODE}, {0, 31},
    /* 0x20 */ {0, 4}, {FIGS, 13}, {FIGS, 17}, {FIGS, 20}, {FIGS, 9}, {0, SHIFTCODE}, {FIGS, 26}, {FIGS, 11},
    /* 0x28 */ {FIGS, 15}, {FIGS, 18}, {0, SHIFTCODE}, {0, SHIFTCODE}, {FIGS, 12}, {FIGS, 3}, {FIGS, 28}, {FIGS, 29},
    /* 0x30 */ {FIGS, 22}, {FIGS, 23}, {FIGS, 19}, {FIGS, 1}, {FIGS, 10}, {FIGS, 16}, {FIGS, 21}, {FIGS, 7},
    /* 0x38 */ {FIGS, 6}, {FIGS, 24}, {FIGS, 14}, {FIGS, 30}, {0, SHIFTCODE}, {0, SHIFTCODE}, {0, SHIFTCODE}, {FIGS, 25},
    /* 0x40 */ {0, SHIFTCODE}, {LTRS, 3}, {LTRS, 25}, {LTRS, 14}, {LTRS, 9}, {LTRS, 1}, {LTRS, 13}, {LTRS, 26},
    /* 0x48 */ {LTRS, 20}, {LTRS, 6}, {LTRS, 11}, {LTRS, 15}, {LTRS, 18}, {LTRS, 28}, {LTRS, 12}, {LTRS, 24},
    /* 0x50 */ {LTRS, 22}, {LTRS, 23}, {LTRS, 10}, {LTRS, 5}, {LTRS, 16}, {LTRS, 7}, {LTRS, 30}, {LTRS, 19},
    /* 0x58 */ {LTRS, 29}, {LTRS, 21}, {LTRS, 17}, {0, SHIFTCODE}, {0, SHIFTCODE}, {0, SHIFTCODE}, {0, SHIFTCODE}, {0, SHIFTCODE},
};

int table3index(int ch) {
  int i = ch;
  // Lower case folds onto the capitals; 0x7B-0x7F land on 0x5B-0x5F, which cannot be sent.
  if (i > 0x60) i -= 0x20;
  if (i < 0x00 || i > 0x5F) return -1;
  return i;
}
