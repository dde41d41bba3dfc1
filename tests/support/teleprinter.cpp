/*
 * Decodes line codes into text, carrying the last shift over to the codes after it.
 */
#include "support/teleprinter.h"

#include "rtty/rtty.h"

namespace test {

std::string printed(const std::vector<std::uint8_t>& codes) {
  std::string text;
  bool figures = false;
  for (std::uint8_t code : codes) {
    if (code == LTRS || code == FIGS) {
      figures = code == FIGS;
    } else if (code != BLANK) {
      // In figures shift, code 5 reads entry 37.
      text += table1[code + (figures ? 32 : 0)];
    }
  }
  return text;
}

}  // namespace test
