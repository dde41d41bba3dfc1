// The ADIF writer's field encoding on any bytes as a value: what reaches the .adi file is
// printable ASCII, its count is the count of what follows the tag, and a field goes into its
// record whole or not at all. The first byte sets the room left in the record (bits 0-5, so
// that fields often do not fit), the second picks the field's name; the rest is the value.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "rtty/rtty.h"
#include "fuzz_support.h"

namespace {

constexpr const char* names[] = {"CALL", "NAME", "QTH", "MY_NAME", "MY_CITY",
                                 "APP_MORVANTI_RIG_MODE"};
constexpr char earlier[] = "<CALL:5>K1ABC ";  // a field already in the record
constexpr std::size_t earlierlength = sizeof earlier - 1;

void require(bool ok, const char* what) { fuzz::require(ok, "ADIF field", what); }

bool printable(const char* text) {
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c < ' ' || *c > '~') return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::string value(reinterpret_cast<const char*>(data + 2), size - 2);
  const char* name = names[data[1] % (sizeof names / sizeof names[0])];

  char ascii[256];
  bool changed = adifascii(value.c_str(), ascii, sizeof ascii);
  require(printable(ascii), "a value outside printable ASCII");
  require(changed == (std::strcmp(ascii, value.c_str()) != 0), "a change not told, or one told");
  if (value.size() < sizeof ascii && printable(value.c_str())) {
    require(!changed, "a value in ASCII was changed");
  }

  // The room of the record: what it holds already, and what is left of it.
  const std::size_t room = earlierlength + 1 + (data[0] & 0x3F);
  char record[earlierlength + 1 + 0x40];
  std::snprintf(record, sizeof record, "%s", earlier);
  require(adiffield(record, room, name, value.c_str()) == changed, "a different change told");
  const std::size_t length = std::strlen(record);
  require(length < room, "the record ran past its room");
  require(std::strncmp(record, earlier, earlierlength) == 0, "the earlier field changed");
  const std::string field(record + earlierlength);
  if (field.empty()) {
    char whole[512];
    int needed = std::snprintf(whole, sizeof whole, "<%s:%zu>%s ", name, std::strlen(ascii), ascii);
    require(ascii[0] == '\0' || static_cast<std::size_t>(needed) >= room - earlierlength,
            "a field that fits was left out");
    return 0;
  }
  const std::string tag = std::string("<") + name + ":" + std::to_string(std::strlen(ascii)) + ">";
  require(field == tag + ascii + " ", "the field is not its tag, its value and a blank");
  return 0;
}
