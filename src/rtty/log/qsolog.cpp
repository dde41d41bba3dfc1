// Alt+L: the contact on the QSO row as one ADIF record at the end of MORVANTI.ADI, for a
// logging program to import.
#include <time.h>

#include <cstdio>
#include <cstring>

#include "rtty/rtty.h"

char loggedcall[27];
std::int64_t loggedtime = 0;
std::int64_t qsostart = 0;
static_assert(sizeof loggedcall == sizeof info[HISCALL].buff);

namespace {

constexpr const char* adifname = "MORVANTI.ADI";
constexpr int dupeseconds = 60;  // the same call again this soon is the same contact
constexpr int okcolour = 7;
constexpr int errorcolour = 12;

struct band {
  std::int64_t lowest;  // Hz
  std::int64_t highest;
  const char* name;
};
// The amateur bands by their ADIF names.
constexpr band bands[] = {
    {135'700, 137'800, "2190m"},           {472'000, 479'000, "630m"},
    {501'000, 504'000, "560m"},            {1'800'000, 2'000'000, "160m"},
    {3'500'000, 4'000'000, "80m"},         {5'060'000, 5'450'000, "60m"},
    {7'000'000, 7'300'000, "40m"},         {10'100'000, 10'150'000, "30m"},
    {14'000'000, 14'350'000, "20m"},       {18'068'000, 18'168'000, "17m"},
    {21'000'000, 21'450'000, "15m"},       {24'890'000, 24'990'000, "12m"},
    {28'000'000, 29'700'000, "10m"},       {40'000'000, 45'000'000, "8m"},
    {50'000'000, 54'000'000, "6m"},        {70'000'000, 71'000'000, "4m"},
    {144'000'000, 148'000'000, "2m"},      {222'000'000, 225'000'000, "1.25m"},
    {420'000'000, 450'000'000, "70cm"},    {902'000'000, 928'000'000, "33cm"},
    {1'240'000'000, 1'300'000'000, "23cm"}, {2'300'000'000, 2'450'000'000, "13cm"},
};

const char* bandof(std::int64_t hz) {
  for (const band& b : bands) {
    if (hz >= b.lowest && hz <= b.highest) return b.name;
  }
  return "";
}

// A record of the QSO row still holding its built-in stand-in (the values of info in
// settings/tables.cpp) was never entered. The report has none: 599 is what the messages send
// unless another was entered.
bool entered(int n) {
  const char* value = info[n].buff;
  if (value[0] == '\0') return false;
  if (n == HISCALL || n == HISQTH) return std::strcmp(value, "N/A") != 0;
  if (n == HISNAME) return std::strcmp(value, "OM") != 0;
  return true;
}

// The fields whose values the file could not hold as they stand, and what it holds of them:
// the operator learns it once a run, at the first record that has any.
char asciinotice[256];
bool asciitold = false;

void noteascii(const char* name, const char* value) {
  if (asciitold) return;
  char ascii[sizeof info[0].buff];
  adifascii(value, ascii, sizeof ascii);
  std::size_t used = std::strlen(asciinotice);
  bool first = used == 0;
  const char* prefix = first ? "MORVANTI.ADI holds ASCII only: " : ", ";
  if (ascii[0] == '\0') {
    std::snprintf(asciinotice + used, sizeof asciinotice - used, "%s%s is left out", prefix, name);
  } else {
    std::snprintf(asciinotice + used, sizeof asciinotice - used, "%s%s %s \"%s\"", prefix, name,
                  first ? "is logged as" : "as", ascii);
  }
}

void addfield(char* record, std::size_t size, const char* name, const char* value) {
  if (adiffield(record, size, name, value)) noteascii(name, value);
}

void addentered(char* record, std::size_t size, const char* name, int n) {
  if (entered(n)) addfield(record, size, name, info[n].buff);
}

// The rig's frequency in MHz, its band and its mode, when a rig has told them.
void addrig(char* record, std::size_t size) {
  pc::RigTuning tuning{};
  if (!pc::rig_tuning(tuning) || tuning.frequency_hz <= 0) return;
  char mhz[24];
  std::snprintf(mhz, sizeof mhz, "%lld.%06lld",
                static_cast<long long>(tuning.frequency_hz / 1'000'000),
                static_cast<long long>(tuning.frequency_hz % 1'000'000));
  addfield(record, size, "FREQ", mhz);
  addfield(record, size, "BAND", bandof(tuning.frequency_hz));
  tuning.mode[sizeof tuning.mode - 1] = '\0';
  addfield(record, size, "APP_MORVANTI_RIG_MODE", tuning.mode);
}

// The machine's clock keeps true UTC, so its seconds are broken down with no zone at all.
void utcstamp(std::int64_t seconds, char (&date)[9], char (&time)[7]) {
  time_t now = static_cast<time_t>(seconds);
  tm t{};
  gmtime_r(&now, &t);
  strftime(date, sizeof date, "%Y%m%d", &t);
  strftime(time, sizeof time, "%H%M%S", &t);
}

void buildheader(char* header, std::size_t size, const char* date, const char* time) {
  char stamp[16];
  std::snprintf(stamp, sizeof stamp, "%s %s", date, time);
  std::snprintf(header, size, "MORVANTI RTTY Terminal contact log\r\n");
  addfield(header, size, "ADIF_VER", "3.1.4");
  addfield(header, size, "PROGRAMID", "MORVANTI");
  addfield(header, size, "PROGRAMVERSION", MORVANTI_VERSION);
  addfield(header, size, "CREATED_TIMESTAMP", stamp);
  std::size_t used = std::strlen(header);
  std::snprintf(header + used, size - used, "<EOH>\r\n");
}

// The contact from its start (the call entered, or the first transmission to it) to now.
void buildrecord(char* record, std::size_t size, std::int64_t start, std::int64_t now) {
  char date[9], time[7], dateoff[9], timeoff[7];
  utcstamp(start, date, time);
  utcstamp(now, dateoff, timeoff);
  record[0] = '\0';
  addfield(record, size, "CALL", info[HISCALL].buff);
  addfield(record, size, "QSO_DATE", date);
  addfield(record, size, "TIME_ON", time);
  if (std::strcmp(dateoff, date) != 0) addfield(record, size, "QSO_DATE_OFF", dateoff);
  addfield(record, size, "TIME_OFF", timeoff);
  addfield(record, size, "MODE", "RTTY");
  addentered(record, size, "RST_SENT", RST);
  addentered(record, size, "NAME", HISNAME);
  addentered(record, size, "QTH", HISQTH);
  addentered(record, size, "STATION_CALLSIGN", MYCALL);
  addentered(record, size, "MY_NAME", MYNAME);
  addentered(record, size, "MY_CITY", MYQTH);
  addrig(record, size);
  std::size_t used = std::strlen(record);
  std::snprintf(record + used, size - used, "<EOR>\r\n");
}

// A message on row 25 for a second, like those of start-up; the cursor stays in the receive
// text meanwhile, as while a QSO record is entered.
void flashqso(const char* text, int c) {
  leavewindow();
  int x = (pc::screen_columns - static_cast<int>(std::strlen(text))) / 2;
  disp(x < 1 ? 1 : x, 25, text, c, 0);
  pc::move_cursor(curx + 2, cury + 1);
  pc::delay_ms(1000);
  disp(1, 25, discre, 15, 0);
  returnwindow();
}

}  // namespace

void qsocall(const char* before) {
  if (qsostart == 0 || std::strcmp(before, info[HISCALL].buff) != 0) {
    qsostart = pc::seconds_since_1970();
  }
}

void qsotransmit() {
  if (qsostart == 0 && entered(HISCALL)) qsostart = pc::seconds_since_1970();
}

void logqso() {
  char message[80];
  if (!entered(HISCALL)) {
    flashqso("No call to log: enter it with Alt+C.", errorcolour);
    return;
  }
  const char* call = info[HISCALL].buff;
  std::int64_t now = pc::seconds_since_1970();
  if (std::strcmp(call, loggedcall) == 0 && now - loggedtime < dupeseconds && now >= loggedtime) {
    std::snprintf(message, sizeof message, "QSO with %s is logged already.", call);
    flashqso(message, okcolour);
    return;
  }
  char date[9];
  char time[7];
  utcstamp(now, date, time);
  char header[256];
  char record[1024];
  buildheader(header, sizeof header, date, time);
  asciinotice[0] = '\0';
  // A clock set back since the contact began leaves it no length at all.
  buildrecord(record, sizeof record, qsostart != 0 && qsostart <= now ? qsostart : now, now);
  if (!pc::append_record(adifname, header, record)) {
    std::snprintf(message, sizeof message, "QSO with %s not logged: %s cannot be written.", call,
                  adifname);
    flashqso(message, errorcolour);
    return;
  }
  std::snprintf(loggedcall, sizeof loggedcall, "%s", call);
  loggedtime = now;
  qsostart = 0;
  if (asciinotice[0] != '\0') {
    std::size_t used = std::strlen(asciinotice);
    std::snprintf(asciinotice + used, sizeof asciinotice - used, ".");
    newsline(asciinotice, errorcolour);
    asciitold = true;
  }
  std::snprintf(message, sizeof message, "QSO with %s logged.", call);
  flashqso(message, okcolour);
}
