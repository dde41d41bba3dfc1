// The built-in messages, in the macro language: "#" transmit, "@" receive, "%" and a letter a
// QSO record or a time stamp.
#include "rtty/rtty.h"

const char* const qbf = "#THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG 1234567890 DE %M\r";
const char* const ry1 = "#RYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRY\r";
const char* const ry2 = "#RYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRY DE %M\r";
const char* const cq1 = "#\rCQ CQ CQ DE %M %M %M\rCQ CQ CQ DE %M %M %M\rPLEASE K K K\r\r@";
const char* const de1 = "#DE %M %M %M KKK\r@";
// The report is always 599, whatever the RST record says.
const char* const rpt = "#QSL UR 599-599-599 DE %M TU BK\r@";
