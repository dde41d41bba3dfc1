// Shared declarations and tables of the RTTY terminal.
#pragma once

#include <cstdint>

#include "platform/pc.h"

// ---- settings and QSO records -------------------------------------------------------------

struct configentry {
  std::int16_t num;    // choices offered
  std::int16_t condx;  // current choice, 0 .. num-1
  char menu[80];       // label on the settings screen
  char remarks[80];    // explanation in code page 932; no screen shows it
  char key[16];        // keyword in the settings file
  char item[9][16];    // choice texts
};

enum configkey : int { FUNC, SHIFT, SPEED, UOS, DIDDLE, ADC, ADP, KOS, ACR, ACP, PORT };
constexpr int configentries = 11;
extern configentry config[configentries];

struct inforecord {
  std::int16_t limit;  // characters accepted by keyboard entry
  std::int16_t xloc;   // column of the value on the QSO row
  char text[18];       // entry prompt
  char key[16];        // keyword in the settings file, empty for the partner's records
  char buff[27];       // the value
};

enum infoindex : int { HISCALL, RST, HISNAME, HISQTH, MYCALL, MYQTH, MYNAME };
constexpr int inforecords = 7;
extern inforecord info[inforecords];

const char* choicetext(int entry);  // the current choice text of a config entry
int choicenum(int entry);           // that text read as a number ("45 " is 45)

extern std::int16_t space;    // AFSK space tone, Hz
extern std::int16_t mark;     // AFSK mark tone, Hz
extern std::int16_t period;   // ADC expire period, characters
extern std::int16_t crlfpos;  // automatic line break column
extern std::int16_t weight;   // AFSK bit duration, ms
extern const std::int16_t bitval[4];

void load_config(const char* fname);  // reads the settings file and opens the port with it

// ---- Baudot code ----------------------------------------------------------------------------

enum baudotcode : int { BLANK = 0, LF = 2, SPACE = 4, CR = 8, FIGS = 27, LTRS = 31 };
constexpr char SHIFTCODE = 0x7F;  // table1's mark for a shift code, table3's for "cannot send"

extern const char table1[64];

struct table3entry {
  std::uint16_t state;  // shift needed: 0, FIGS or LTRS
  std::int8_t baudot;   // code to send, or SHIFTCODE when the character cannot be sent
};
extern const table3entry table3[96];
// The table3 record of a character 0x00-0x7F (lower case folded), or -1 when it has none.
int table3index(int ch);

// ---- serial port driver -------------------------------------------------------------------

struct comport {
  std::uint16_t port_address;
  std::uint8_t int_id;  // interrupt line 0-15
  std::uint8_t base_is_set;
  // Written by the interrupt handler, so read afresh at every access.
  volatile std::uint8_t datardy;
  volatile std::uint8_t ringbuf[256];
  volatile std::uint16_t readptr;
  volatile std::uint16_t writptr;
  volatile std::uint16_t lost;  // bytes the full ring could not take, up to 65535
};
constexpr int comports = 8;
extern comport COM[comports];

struct irqline {
  std::uint8_t int_id;  // interrupt vector
  std::uint8_t PIC1_mask;
  std::uint8_t PIC2_mask;
  std::uint8_t old_PIC1_mask;
  std::uint8_t old_PIC2_mask;
};
extern irqline IRQ[16];

extern pc::InterruptHandler Com1, Com2, Com3, Com4, Com5, Com6, Com7, Com8;
extern int ComBase;

void OpenCom(int ComPort, int baud, int parity, int databits, int stopbits);
void CloseCom(int ComPort);
void Asynch_COM(int irq_id);
void IRQ0_Interrupt();
void IRQ1_Interrupt();
void IRQ2_Interrupt();
void IRQ3_Interrupt();
void IRQ4_Interrupt();
void IRQ5_Interrupt();
void IRQ6_Interrupt();
void IRQ7_Interrupt();
void IRQ8_Interrupt();
void IRQ9_Interrupt();
void IRQ10_Interrupt();
void IRQ11_Interrupt();
void IRQ12_Interrupt();
void IRQ13_Interrupt();
void IRQ14_Interrupt();
void IRQ15_Interrupt();
int recvchar(int ComPort);
// How many bytes the full ring could not take since the last call; 0 when none.
int takelost(int ComPort);
int xmitchar(int ComPort, int ch);
void purgeline(int ComPort);

// ---- transmit encoders ----------------------------------------------------------------------

extern char last_state;  // shift code last sent through the port, 99 before the first
extern int casef;        // shift last played as tones
void send_baudot(char ch1);
void send_afsk(char c);
void send_afsk_char(char c);

// ---- shared terminal state ----------------------------------------------------------------

extern int transmitting;         // 0 receiving, 1 transmitting
extern char state;               // current shift: 0, FIGS or LTRS
extern unsigned int counter;     // idle characters since the last key sent
extern pc::TextFile* logfile;    // open log capture, or nullptr
extern char logfname[16];
void logchar(int c);  // one character to the open log; a line feed is one line end
extern char fbuff[256];
extern std::uint8_t sbuff[4096];
extern char textbuff[256];

// ---- screen ---------------------------------------------------------------------------------

extern int curx, cury;  // receive-window cursor saved while drawing elsewhere

extern const char* const rxmsg;
extern const char* const txmsg;
extern const char* const onmsg;
extern const char* const ofmsg;
extern const char* const curoff;
extern const char* const curon;
extern const char* const credit;
extern const char* const discre;

void initscreen();
void disp(int x, int y, const char* text, int fc, int bc);
void dispmenu(int x, int y, const char* text, int c);
void dispshift(int cs);
// A line of the terminal's own news in the receive window, in colour c: on a row of its own,
// and what follows goes on in white on the next row.
void newsline(const char* text, int c);
// From the full screen: a message on row 25 for a second, the cursor at the receive window's
// corner meanwhile; then the row erased and the receive window current from its top-left.
void flashmessage(int x, const char* text, int c);
// A switch's value on the status row, "ON " in colour 10 or "OFF" in colour 12: drawn in the
// current full-screen window, or by the window convention from anywhere.
void dispswitch(int x, int entry);
void menuswitch(int x, int entry);
// The settings part of the status row: the baud value and the five switches.
void dispstatus();
// Begin and end drawing outside the receive window, keeping its cursor.
void leavewindow();
void returnwindow();

// ---- type-ahead queue -----------------------------------------------------------------------

constexpr unsigned int keybufflimit = 77;
extern std::int16_t keybuff[256];
extern std::uint16_t ptr;
// 1 while the main loop executes the front entry: it is on its way, and Backspace cannot
// take it back.
extern int executing;

void scankey();
void dispkeybuff();
void sendtext1(const char* text);

// ---- key codes of the commands -------------------------------------------------------------

enum keycode : std::uint16_t {
  KEY_F1 = 0x3B00, KEY_F2 = 0x3C00, KEY_F3 = 0x3D00, KEY_F4 = 0x3E00, KEY_F5 = 0x3F00,
  KEY_F6 = 0x4000, KEY_F7 = 0x4100, KEY_F8 = 0x4200, KEY_F9 = 0x4300, KEY_F10 = 0x4400,
  KEY_UP = 0x4800, KEY_DOWN = 0x5000, KEY_AT = 0x0040, KEY_ESC = 0x011B,
  KEY_ALT_C = 0x2E00, KEY_ALT_R = 0x1300, KEY_ALT_N = 0x3100, KEY_ALT_Q = 0x1000,
  KEY_ALT_M = 0x3200, KEY_ALT_L = 0x2600,
  KEY_CTRL_C = 0x2E03, KEY_CTRL_D = 0x2004, KEY_CTRL_Q = 0x1011, KEY_CTRL_R = 0x1312,
  KEY_CTRL_Y = 0x1519, KEY_CTRL_U = 0x1615, KEY_CTRL_T = 0x1414, KEY_CTRL_P = 0x1910,
  KEY_CTRL_Z = 0x2C1A, KEY_CTRL_F = 0x2106,
  KEY_ALT_1 = 0x7800, KEY_ALT_9 = 0x8000, KEY_ALT_0 = 0x8100,
};

// ---- help and quit --------------------------------------------------------------------------

extern const char help[16][80];
extern const char morehelp[16][80];  // the second page, after PgDn
extern const char* const quitmsg;
void disp_help();
int quit();

// ---- messages -------------------------------------------------------------------------------

// The built-in messages in the macro language: "#" transmit, "@" receive, "%" and a letter
// a QSO record (C R N Q M L H) or the UTC time (P short, T long); LF counts as CR.
extern const char* const qbf;
extern const char* const ry1;
extern const char* const ry2;
extern const char* const cq1;
extern const char* const de1;
extern const char* const rpt;
void sendtext2(const char* text);
// One character of a message on the air in the current mode, as its low 7 bits.
void sendmsgchar(int c);
// RTTY0.TXT ... RTTY9.TXT: sends file n; 1 (and a beep) when it cannot be opened, else 0.
int sendtextfile(int n);
// The next piece of a message file, at most 254 characters, into fbuff; false at its end.
bool readmsgline(pc::TextFile* file);
void dispfile();
// The UTC time: "0905Z" when sw is not 0, else "Sun Sep 06 01:03:52 1998 (UTC)".
void sendtime(int sw);

// Esc while a message is sent (or during its lead-in) stops it after the character on the
// line. msgstop is set by the keyboard poll and seen by the senders; msgsending counts the
// senders running (sendtext2, sendtextfile and sendtime nest); msgkeys counts the entries at
// the queue's front that are text Ctrl+Z preloaded.
extern int msgstop;
extern int msgsending;
extern std::uint16_t msgkeys;
bool messagegoing();
void stopmessage();  // drops what is queued behind the message and raises msgstop
// The pause of "#" after PTT on, 500 ms, with the keyboard polled.
void leadin();
// The main loop's end of a stopped message: back to receive as any transmission ends.
void endmessage();

// ---- QSO entry, log capture, settings screen ------------------------------------------------

// The mouse as the terminal sees it: shown only while a QSO record is entered.
extern int mx, my;    // last pointer position in the driver's units
extern int mcx, mcy;  // the same as 0-based cells: screen column mcx+1, row mcy+1
extern int mscnt;     // 1 while the terminal shows the pointer
void MouseInitialize();
void MouseON();
void MouseOFF();
int GetmouseXY();  // the button word: bit 0 left, bit 1 right, bit 2 middle

// Edits info[n] (0-4) on row 25 by keyboard or by a click on a word of the receive window.
void getinfo(int n);
// Line input of up to limit characters (blank, "/", digits, letters, upper-cased) into
// textbuff, prompt at (x, y), cursor parked at (px, py); 13 for entered text, else 27.
int inptext(int x, int y, int px, int py, int limit, const char* text, int col);
// The word under the pointer, up to limit characters, once the buttons are released.
void getmousetext(int limit, char* text);

// Log capture into YYMMDDNN.LOG. sw not 0 creates a new log of the day and sets logfile and
// logfname; sw 0 closes logfile, which the caller then sets to nullptr. 1 when the file could
// not be opened, or not all of it written at the close; else 0.
int log_capture(int sw);
// F8: starts or stops capture and says so on a line of the receive window.
void logswitch();
// The day's logs seen while the directory is searched, one name after another.
struct logday {
  int highest;      // highest running number read from a name, -1 before any
  bool taken[100];  // numbers whose file YYMMDDNN.LOG exists
};
void countlog(logday& day, const char* name);
int nextlog(const logday& day);  // the number of a new log, -1 when all hundred are taken

// Alt+L: the contact on the QSO row as one ADIF record appended to MORVANTI.ADI, with the
// rig's frequency when a rig tells it; row 25 says for a second how it went. The same call
// again within a minute is not written twice.
void logqso();
extern char loggedcall[27];      // the call of the record last written, "" before any
extern std::int64_t loggedtime;  // when it was written, seconds since 1970
// When the contact on the QSO row began, seconds since 1970; 0 while none has. It begins
// when his/her call is entered (qsocall, given the call that stood before), or else with the
// first transmission while a call stands on the row (qsotransmit); logging it ends it.
extern std::int64_t qsostart;
void qsocall(const char* before);
void qsotransmit();
// The value in printable ASCII into out (size its room, cut to fit): letters with marks
// without them (u for ü, ss for ß), typographic and full-width forms as their ASCII, anything
// else left out. A value that is not UTF-8 is read as code page 932, the console's own.
// True when the value had to be changed.
bool adifascii(const char* value, char* out, std::size_t size);
// One ADIF field "<NAME:n>value " at the end of record (size the record's whole room): the
// value as adifascii gives it and n its length. Left out when nothing of the value is left or
// the field does not fit whole. True when the value had to be changed.
bool adiffield(char* record, std::size_t size, const char* name, const char* value);

// The settings screen of F10; leaving it puts the derived values and the port in force.
void set_config();
// One key of the settings screen on the selected row y: the arrows' scan codes (or H, P, K,
// M) move y or step config[y].condx within bounds; true when something changed.
bool configkey(int c, int& y);

// ---- terminal core --------------------------------------------------------------------------

void startup(int argc, char** argv);
void looppass();
// The receive step for one byte taken from the line.
void receive(int byte);
[[noreturn]] void exitsequence();
void docommand(unsigned int ch1, unsigned int c_lo);
void ptt(int sw);
// The port opened again with the current PORT and SPEED choices, keeping PTT while transmitting.
void reopenport();
void kosswitch();
void kostransmit();
void idlestep();
void autoreturn(char ch);
