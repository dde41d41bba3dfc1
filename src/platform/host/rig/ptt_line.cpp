// The station's keyer behind every COM port's DTR, and the serial port that keys the rig with
// one of its modem lines.
#include <cstdlib>
#include <string>
#include <utility>

#include "platform/host/process/environment.h"
#include "platform/host/rig/ptt.h"
#include "platform/host/serial/serial_line.h"
#include "platform/machine/machine.h"

namespace pc::host {

void Keyer::key(int com, bool on) {
  std::uint32_t port = 1u << com;
  std::uint32_t keyed = on ? keyed_ports_ | port : keyed_ports_ & ~port;
  bool was_keyed = keyed_ports_ != 0;
  keyed_ports_ = keyed;
  if ((keyed != 0) != was_keyed) set_keyed(keyed != 0);
}

namespace {

// A COM port's line whose DTR keys the station's keyer too. A port without a device of its
// own carries nothing, but its DTR still keys the rig: AFSK needs no terminal unit.
class KeyedLine final : public pc::Line {
 public:
  KeyedLine(int com, std::unique_ptr<pc::Line> line, Keyer& keyer)
      : com_(com), line_(std::move(line)), keyer_(keyer) {}
  ~KeyedLine() override { keyer_.key(com_, false); }
  KeyedLine(const KeyedLine&) = delete;
  KeyedLine& operator=(const KeyedLine&) = delete;

  void send(std::uint8_t character) override {
    if (line_) line_->send(character);
  }
  void configure(const LineSettings& settings) override {
    if (line_) line_->configure(settings);
  }
  void set_modem_lines(bool dtr, bool rts) override {
    if (line_) line_->set_modem_lines(dtr, rts);
    keyer_.key(com_, dtr);
  }
  // The machine takes arrivals on every platform call: the keyer's news reaches the operator
  // from here.
  bool receive(std::uint8_t& character) override {
    keyer_.tell_operator();
    return line_ && line_->receive(character);
  }
  pc::Line* own() const { return line_.get(); }
  int wait_descriptor() const override { return line_ ? line_->wait_descriptor() : -1; }
  std::uint64_t next_arrival_us() const override {
    return line_ ? line_->next_arrival_us() : ~std::uint64_t{0};
  }
  // A device that went away takes its DTR with it.
  bool present() const override {
    if (!line_ || line_->present()) return true;
    keyer_.key(com_, false);
    return false;
  }

 private:
  int com_;
  std::unique_ptr<pc::Line> line_;
  Keyer& keyer_;
};

std::string cannot_key(const PttSetting& setting, const std::string& problem) {
  return "MORVANTI_PTT " + setting.device + " cannot be used (" + problem +
         "); the rig is not keyed.";
}

class SerialKeyer final : public Keyer {
 public:
  SerialKeyer(const PttSetting& setting, PortOpener open)
      : setting_(setting), open_(std::move(open)) {}

  // The port is had now, or the reason it cannot be.
  bool open(std::string& problem) {
    line_ = open_(problem);
    return line_ != nullptr;
  }

 protected:
  void set_keyed(bool on) override {
    std::string problem;
    if (on && (!line_ || !line_->present()) && !open(problem)) {
      post_notice(cannot_key(setting_, problem).c_str());
      return;
    }
    if (!line_) return;
    if (setting_.rts) {
      line_->set_modem_lines(false, on);
    } else {
      line_->set_modem_lines(on, false);
    }
  }

 private:
  PttSetting setting_;
  PortOpener open_;
  std::unique_ptr<pc::Line> line_;
};

// For the whole run: a rig's worker must never be waited for at the end (a rig that hangs
// would hold the exit), and the release of the transmitter is a safety step of its own.
Keyer* the_keyer = nullptr;

}  // namespace

std::unique_ptr<Keyer> serial_keyer(const PttSetting& setting, std::string& notice,
                                    PortOpener open) {
  if (!open) {
    open = [device = setting.device](std::string& problem) -> std::unique_ptr<pc::Line> {
      std::unique_ptr<SerialLine> line = SerialLine::open(device.c_str(), problem);
      // A pseudo-terminal takes the keying and keys nothing.
      if (line && !line->has_modem_lines()) {
        problem = "it has no DTR or RTS line";
        return nullptr;
      }
      return line;
    };
  }
  auto keyer = std::make_unique<SerialKeyer>(setting, std::move(open));
  std::string problem;
  if (!keyer->open(problem)) notice = cannot_key(setting, problem);
  return keyer;
}

void start_station_keyer(std::string& notice) {
  PttSetting setting;
  if (!parse_ptt_setting(environment_value(setting::ptt.name), setting, notice)) return;
  switch (setting.kind) {
    case PttSetting::Kind::none:
      return;
    case PttSetting::Kind::serial:
      the_keyer = serial_keyer(setting, notice).release();
      return;
    default:
      the_keyer = hamlib_keyer(setting).release();
      return;
  }
}

Keyer* station_keyer() { return the_keyer; }

std::unique_ptr<pc::Line> keyed_line(int com, std::unique_ptr<pc::Line> line, Keyer& keyer) {
  return std::make_unique<KeyedLine>(com, std::move(line), keyer);
}

pc::Line* own_line(pc::Line* line) {
  auto* keyed = dynamic_cast<KeyedLine*>(line);
  return keyed != nullptr ? keyed->own() : line;
}

}  // namespace pc::host
