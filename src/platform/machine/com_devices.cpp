/*
 * Holds the UART of each COM card and follows its device from first use through loss to return.
 * Port accesses come through uart_in_use, which fits a card on first touch and yields its UART
 * only while the line is present. For a lost device, look_for_lost_device asks the same fitter for
 * a new line and attaches it to the existing UART. All of this shares one static state, indexed by
 * card from 0.
 */
#include "platform/machine/com_devices.h"

#include <array>
#include <cstdio>
#include <memory>

#include "platform/pc/core.h"
#include "platform/pc/edge.h"
#include "platform/machine/machine.h"

namespace pc {

namespace {

// A device that went away is looked for again, once a second, as long as the card is in use.
constexpr std::uint64_t search_interval_us = 1'000'000;

struct Cards {
  std::array<std::unique_ptr<Uart>, com_ports> uarts;
  CardFitter card_fitter = nullptr;
  std::array<bool, com_ports> fitting_tried{};
  std::array<std::uint64_t, com_ports> next_search_us{};
  std::array<bool, com_ports> told{};  // that the card has no working device
  std::array<char[160], com_ports> absent_description{};
};
Cards cards;

void fit_card(int com) {
  // Without a fitter the attempt is not counted, so one set later still gets its chance; a fitter
  // that returns nullptr is not asked again here.
  if (cards.uarts[com] || cards.fitting_tried[com] || cards.card_fitter == nullptr) return;
  cards.fitting_tried[com] = true;
  if (Line* line = cards.card_fitter(com)) install_uart(com, *line);
}

void tell_operator(int com) {
  if (cards.told[com]) return;
  cards.told[com] = true;
  char text[200];
  if (cards.uarts[com]) {
    std::snprintf(text, sizeof text, "COM%d: the serial device went away; the port is absent.",
                  com + 1);
  } else {
    std::snprintf(text, sizeof text, "COM%d: %s", com + 1, cards.absent_description[com]);
  }
  post_notice(text);
}

void device_back(int com) {
  // Lets a later loss be told again.
  cards.told[com] = false;
  char text[80];
  std::snprintf(text, sizeof text, "COM%d: the serial device is back.", com + 1);
  post_notice(text);
}

}  // namespace

void install_uart(int com, Line& line) { cards.uarts[com] = std::make_unique<Uart>(line); }

void set_card_fitter(CardFitter fitter) { cards.card_fitter = fitter; }

void mark_absent(int com, const char* description) {
  std::snprintf(cards.absent_description[com], sizeof cards.absent_description[com], "%s",
                description);
}

Uart* fitted_uart(int com) { return cards.uarts[com].get(); }

bool device_working(int com) { return cards.uarts[com] && cards.uarts[com]->line().present(); }

Uart* uart_in_use(int com) {
  fit_card(com);
  if (device_working(com)) return cards.uarts[com].get();
  // A card with neither a UART nor a description stays silent, like an empty slot.
  if (cards.uarts[com] || cards.absent_description[com][0] != '\0') tell_operator(com);
  return nullptr;
}

// Needs a fitted UART, since the new line is attached to it.
void look_for_lost_device(int com, std::uint64_t now_us) {
  tell_operator(com);
  if (cards.card_fitter == nullptr || now_us < cards.next_search_us[com]) return;
  // Set before the search, so a failed one also waits: tried at 5,000,000, next at 6,000,000.
  cards.next_search_us[com] = now_us + search_interval_us;
  Line* line = cards.card_fitter(com);
  if (line == nullptr) return;
  cards.uarts[com]->attach(*line);
  device_back(com);
}

std::uint64_t next_device_search_us(int com) {
  if (!cards.uarts[com] || device_working(com) || cards.card_fitter == nullptr) return no_deadline;
  return cards.next_search_us[com];
}

bool transmitter_keyed() {
  for (const auto& uart : cards.uarts) {
    if (uart && uart->dtr()) return true;
  }
  return false;
}

// Drops the fitter too, and pointers from fitted_uart dangle afterwards.
void reset_com_devices() { cards = {}; }

}  // namespace pc
