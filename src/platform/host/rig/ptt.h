// Push-to-talk for every way of keying: whenever the UART's DTR is on, the rig is keyed by the
// means MORVANTI_PTT names (another serial port's DTR or RTS, a rigctld, a rig that hamlib
// opens itself, a CM108 sound card's GPIO), and unkeyed when it goes off. Without the setting
// DTR of the COM port is all there is, as on the PC.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/machine/line.h"
#include "platform/pc.h"
#include "platform/pc/edge.h"

namespace pc::host {

struct PttSetting {
  enum class Kind { none, serial, rigctld, hamlib, cm108 };
  Kind kind = Kind::none;
  std::string text;    // the setting in full, defaults filled in, to name it to the operator
  std::string device;  // serial: the port; hamlib: the rig's port or address; cm108: hidraw
  bool rts = false;    // serial: the port's RTS keys instead of its DTR
  std::string host;    // rigctld
  int port = 0;        // rigctld's TCP port
  int model = 0;       // hamlib: the model number, as `rigctl -l` lists it
  int baud = 0;        // hamlib: the serial speed; 0 for the model's own
  int gpio = 0;        // cm108: GPIO1-GPIO8
  bool operator==(const PttSetting&) const = default;
};
// rigctld's own TCP port, and hamlib's for a rig on the network.
inline constexpr int rigctld_port = 4532;
// DEVICE[:dtr|rts], rigctld[:HOST[:PORT]], hamlib:MODEL:DEVICE[:BAUD] or
// cm108[:HIDRAW-DEVICE[:GPIO]]; false, with the reason, for a setting that makes no sense.
bool parse_ptt_setting(const char* text, PttSetting& setting, std::string& problem);

// What keys the rig. The program's thread asks for the transmitter on or off; each COM port
// that has DTR on holds it keyed.
class Keyer {
 public:
  virtual ~Keyer() = default;
  void key(int com, bool on);
  // Hands what the operator must know (a rig out of reach, back again) to the machine's
  // notices; called on the program's thread.
  virtual void tell_operator() {}
  // When the keyer will have something to tell by itself (a rig slow to confirm an unkey), on
  // the monotonic clock in microseconds: a waiting host wakes for it. no_deadline when never.
  virtual std::uint64_t news_due_us() { return no_deadline; }
  // The rig's frequency and mode, as last read from it.
  virtual bool tuning(pc::RigTuning&) { return false; }

 protected:
  virtual void set_keyed(bool on) = 0;

 private:
  std::uint32_t keyed_ports_ = 0;
};

// The keyer MORVANTI_PTT names, for the whole run; nullptr without the setting (or with one
// that makes no sense, which `notice` then names). Called once at power-on.
void start_station_keyer(std::string& notice);
Keyer* station_keyer();
// A serial port's DTR or RTS, opened again at the next keying when it cannot be had. `open`
// gives the port, or nullptr and the reason; by default the serial device the setting names.
using PortOpener = std::function<std::unique_ptr<pc::Line>(std::string& problem)>;
std::unique_ptr<Keyer> serial_keyer(const PttSetting& setting, std::string& notice,
                                    PortOpener open = {});
// A rig reached through hamlib, owned by a worker thread of its own that follows the wanted
// PTT state, so no call of hamlib ever holds up the program's thread.
std::unique_ptr<Keyer> hamlib_keyer(const PttSetting& setting);

// The line of a COM port, keying the station's keyer with its DTR as well; `line` may be
// nullptr for a port with no device, whose DTR then keys the rig alone.
std::unique_ptr<pc::Line> keyed_line(int com, std::unique_ptr<pc::Line> line, Keyer& keyer);
// The port's own line behind a keyed line (nullptr when it has none), or the line itself.
pc::Line* own_line(pc::Line* line);

// Async-signal-safe, for the safety steps: asks the worker of every hamlib keyer whose rig may
// be keyed to unkey it, and waits for the rig's confirmation as long as a slow rig needs (a
// bound of its own).
void unkey_rigs_from_signal();

}  // namespace pc::host
