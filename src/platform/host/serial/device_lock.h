// A device this program owns for its run, as it owns a serial port: a sound card, a rig
// behind rigctld or hamlib. Two terminals on one of them would key each other's transmitter.
#pragma once

#include <memory>
#include <string>
#include <utility>

namespace pc::host {

// An flock'd file in the user's runtime directory, named after the device or address and
// holding the owner's PID. The lock goes with the object (which removes the file), and with
// the process however it ends (the file then stays, unlocked, for the next owner).
class DeviceLock {
 public:
  // The lock on `key`; nullptr when another program holds it, whose PID is then in `holder`
  // (0 when it cannot be read). Where no lock file can be made, the device is taken unlocked:
  // a station is never kept off the air by its runtime directory.
  static std::unique_ptr<DeviceLock> take(const std::string& key, long& holder);
  ~DeviceLock();
  DeviceLock(const DeviceLock&) = delete;
  DeviceLock& operator=(const DeviceLock&) = delete;

 private:
  DeviceLock(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  int fd_;
  std::string path_;
};

// "in use by another program (PID N)", for the operator.
std::string in_use_by(long holder);

// The folder of the lock files: $XDG_RUNTIME_DIR, else /run/user/UID, else /tmp.
std::string lock_directory();

}  // namespace pc::host
