// The eight serial ports and the sixteen interrupt lines the driver knows.
#include "rtty/rtty.h"

comport COM[comports] = {
    {0x3F8, 4, 0, 0, {}, 0, 0, 0},  {0x2F8, 3, 0, 0, {}, 0, 0, 0},  {0x3E8, 10, 0, 0, {}, 0, 0, 0},
    {0x3E0, 11, 0, 0, {}, 0, 0, 0}, {0x2F0, 12, 0, 0, {}, 0, 0, 0}, {0x2E8, 15, 0, 0, {}, 0, 0, 0},
    // Line 0 is the system timer's: these two are never selected.
    {0x2E0, 0, 0, 0, {}, 0, 0, 0},  {0x260, 0, 0, 0, {}, 0, 0, 0},
};

// Lines 0-7 are on the master controller, 8-15 on the slave, which reaches the processor
// through line 2 of the master: unmasking a slave line unmasks line 2 too.
irqline IRQ[16] = {
    {0x08, 0xFE, 0xFF, 0, 0}, {0x09, 0xFD, 0xFF, 0, 0}, {0x0A, 0xFB, 0xFF, 0, 0},
    {0x0B, 0xF7, 0xFF, 0, 0}, {0x0C, 0xEF, 0xFF, 0, 0}, {0x0D, 0xDF, 0xFF, 0, 0},
    {0x0E, 0xBF, 0xFF, 0, 0}, {0x0F, 0x7F, 0xFF, 0, 0}, {0x70, 0xFB, 0xFE, 0, 0},
    {0x71, 0xFB, 0xFD, 0, 0}, {0x72, 0xFB, 0xFB, 0, 0}, {0x73, 0xFB, 0xF7, 0, 0},
    {0x74, 0xFB, 0xEF, 0, 0}, {0x75, 0xFB, 0xDF, 0, 0}, {0x76, 0xFB, 0xBF, 0, 0},
    {0x77, 0xFB, 0x7F, 0, 0},
};

pc::InterruptHandler Com1, Com2, Com3, Com4, Com5, Com6, Com7, Com8;
int ComBase;
