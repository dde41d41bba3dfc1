#include "platform/host/unit/browser_state.h"

#include <algorithm>
#include <array>

namespace pc::host {

namespace {

constexpr std::uint8_t figures_code = 27, letters_code = 31, space_code = 4, line_feed_code = 2,
                       carriage_return_code = 8;

// The rows show text themselves: the unit's side of the program does not reach the terminal's
// own code tables. The letters case at the code, the figures case at 32 + the code.
constexpr std::array<char, 64> shown = {
    0, 'E', ' ', 'A', ' ', 'S', 'I', 'U', ' ', 'D', 'R', 'J', 'N', 'F', 'C', 'K',
    'T', 'Z', 'L', 'W', 'H', 'Y', 'P', 'Q', 'O', 'B', 'G', 0, 'M', 'X', 'V', 0,
    0, '3', ' ', '-', ' ', 0, '8', '7', ' ', '$', '4', '\'', ',', '!', ':', '(',
    '5', '"', ')', '2', '#', '6', '0', '1', '9', '?', '&', 0, '.', '/', ';', 0,
};

}  // namespace

char browsed_character(std::uint8_t code, bool figures) {
  return shown[std::size_t(code & 0x1F) + (figures ? 32 : 0)];
}

void BrowserState::hear(const float* card_audio, std::size_t card_count,
                        const std::vector<float>& decimated, unsigned decimation) {
  read_.clear();
  if (decimation == browser_.decimation()) {
    browser_.feed_decimated(decimated.data(), decimated.size(), read_);
  } else {
    browser_.feed(card_audio, card_count, read_);
  }
  for (const auto& code : read_) add(code);
  // Signals dropped are forgotten.
  const std::vector<pc::tu::BrowsedSignal> now = browser_.signals();
  std::erase_if(texts_, [&](const auto& entry) {
    return std::none_of(now.begin(), now.end(),
                        [&](const auto& signal) { return signal.id == entry.first; });
  });
}

// Letters after a blank or a line end, as the terminal's unshift on space reads them.
void BrowserState::add(const pc::tu::BrowsedCode& code) {
  Text& text = texts_[code.signal];
  const std::uint8_t value = code.code & 0x1F;
  if (value == figures_code) text.figures = true;
  if (value == letters_code || value == space_code || value == line_feed_code) text.figures = false;
  // A line end (CR LF) is one blank.
  const bool line_end = value == line_feed_code || value == carriage_return_code;
  if (line_end && !text.characters.empty() && text.characters.back() == ' ') return;
  const char shown_as = browsed_character(value, text.figures);
  if (shown_as == 0) return;
  text.characters += shown_as;
  if (text.characters.size() > characters_kept) {
    text.characters.erase(0, text.characters.size() - characters_kept);
  }
}

std::vector<BrowserLine> BrowserState::lines() const {
  std::vector<BrowserLine> lines;
  for (const auto& signal : browser_.signals()) {
    auto text = texts_.find(signal.id);
    lines.push_back({signal.id, signal.mark_hz, signal.space_hz,
                     text == texts_.end() ? std::string() : text->second.characters});
  }
  return lines;
}

}  // namespace pc::host
