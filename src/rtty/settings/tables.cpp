// The settings and QSO record tables with their built-in values, and the values derived from
// the current choices.
#include <cstdlib>

#include "rtty/rtty.h"

// Holds the settings and QSO records with their starting values, and turns a current choice into
// text or a number. The settings file and the arrow keys change only condx, the index of the
// chosen item, which choicetext and choicenum then look up. Constants such as SPEED and PORT index
// the rows, so the order of both must agree. num must match the choices listed, because file
// reading, drawing and the right arrow go up to num - 1.
configentry config[configentries] = {
    {2, 0, "              Transmittion Mode : ",
     "\x91\x97\x90\x4d\x8e\x9e\x82\xcc\x93\xae\x8d\xec\x83\x82\x81\x5b\x83\x68\x82\xf0\x90\xdd\x92\xe8\x82\xb5\x82\xdc\x82\xb7                                  ",  // 送信時の動作モードを設定します
     "FUNC", {"COMM", "AFSK"}},
    {3, 0, "Shift Width (Avairable on AFSK) : ",
     "\x82\x60\x82\x65\x82\x72\x82\x6a\x8e\x9e\x82\xcc\x83\x56\x83\x74\x83\x67\x95\x9d\x82\xf0\x90\xdd\x92\xe8\x82\xb5\x82\xdc\x82\xb7                                ",  // ＡＦＳＫ時のシフト幅を設定します
     "SHIFT", {"170", "425", "850"}},
    {4, 0, "                      BAUD Rate : ",
     "\x92\xca\x90\x4d\x91\xac\x93\x78\x82\xf0\x91\x49\x91\xf0\x82\xb5\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2                                      ",  // 通信速度を選択してください
     "SPEED", {"45 ", "50 ", "56 ", "75 "}},
    {2, 1, "         Unshift On Space (UOS) : ",
     "\x83\x41\x83\x93\x83\x56\x83\x74\x83\x67\x81\x45\x83\x49\x83\x93\x81\x45\x83\x58\x83\x79\x81\x5b\x83\x58\x82\xf0\x90\xdd\x92\xe8\x82\xb5\x82\xdc\x82\xb7                          ",  // アンシフト・オン・スペースを設定します
     "UOS", {"OFF", "ON"}},
    {2, 1, "                         Diddle : ",
     "\x83\x66\x83\x42\x83\x68\x83\x8b\x82\xf0\x90\xdd\x92\xe8\x82\xb5\x82\xdc\x82\xb7                                            ",  // ディドルを設定します
     "DIDDLE", {"OFF", "ON"}},
    {2, 0, "      Auto Diddle Control (ADC) : ",
     "\x8e\xa9\x93\xae\x83\x66\x83\x42\x83\x68\x83\x8b\x92\xe2\x8e\x7e\x8b\x40\x94\x5c\x82\xf0\x90\xdd\x92\xe8\x82\xb5\x82\xdc\x82\xb7                                ",  // 自動ディドル停止機能を設定します
     "ADC", {"OFF", "ON"}},
    {4, 2, "              ADC Expire Period : ",
     "\x90\xdd\x92\xe8\x82\xb5\x82\xbd\x83\x4c\x83\x83\x83\x89\x83\x4e\x83\x5e\x88\xc8\x8f\xe3\x96\xb3\x93\xfc\x97\xcd\x8f\xf3\x91\xd4\x82\xaa\x91\xb1\x82\xad\x82\xc6\x83\x66\x83\x42\x83\x68\x83\x8b\x82\xaa\x8e\xa9\x93\xae\x92\xe2\x8e\x7e\x82\xb5\x82\xdc\x82\xb7",  // 設定したキャラクタ以上無入力状態が続くとディドルが自動停止します
     "ADP", {"5", "10", "15", "20"}},
    {2, 0, "         Keyboard On Send (KOS) : ",
     "\x83\x4c\x81\x5b\x83\x7b\x81\x5b\x83\x68\x82\xf0\x89\x9f\x82\xb7\x82\xc6\x8e\xa9\x93\xae\x93\x49\x82\xc9\x91\x97\x90\x4d\x82\xc9\x82\xc8\x82\xe8\x82\xdc\x82\xb7                        ",  // キーボードを押すと自動的に送信になります
     "KOS", {"OFF", "ON"}},
    {2, 1, "      Auto Caridge Return (ACR) : ",
     "\x8e\xa9\x93\xae\x89\xfc\x8d\x73\x8b\x40\x94\x5c\x82\xf0\x90\xdd\x92\xe8\x82\xb5\x82\xdc\x82\xb7                                        ",  // 自動改行機能を設定します
     "ACR", {"OFF", "ON"}},
    {5, 1, "                   ACR Position : ",
     "\x90\xdd\x92\xe8\x82\xb5\x82\xbd\x88\xca\x92\x75\x88\xc8\x8d\x7e\x82\xcc\x83\x58\x83\x79\x81\x5b\x83\x58\x82\xc5\x8e\xa9\x93\xae\x89\xfc\x8d\x73\x82\xb5\x82\xdc\x82\xb7                      ",  // 設定した位置以降のスペースで自動改行します
     "ACP", {"45", "50", "55", "60", "65"}},
    {6, 0, "            RS-232C Port Number : ",
     "\x82\x71\x82\x72\x81\x7c\x82\x51\x82\x52\x82\x51\x82\x62\x83\x7c\x81\x5b\x83\x67\x94\xd4\x8d\x86                                        ",  // ＲＳ－２３２Ｃポート番号
     "PORT", {"1", "2", "3", "4", "5", "6"}},
};

// The first number limits the typed characters and the second is the column on row 21. Together
// they keep a field clear of the frame: 14 characters from column 8 end at 21, before the divider
// at 23. A value from the settings file is checked against the size of buff instead of this limit.
inforecord info[inforecords] = {
    {14, 8, "HIS/HER CALL : ", "", "N/A"},
    {3, 29, "RST TO SEND : ", "", "599"},
    {12, 40, "HIS/HER NAME : ", "", "OM"},
    {20, 59, "HIS/HER QTH : ", "", "N/A"},
    {14, 1, "YOUR CALL : ", "CALL", ""},
    {0, 0, "YOUR QTH : ", "QTH", ""},
    {0, 0, "YOUR NAME : ", "NAME", ""},
};

std::int16_t space;
// Derived as space plus the SHIFT choice, so space must be set first; set_config recomputes it on
// leaving, as it does the three values below.
std::int16_t mark;
std::int16_t period;
// Taken from the ACP choice: condx 1 selects "50", which gives 50.
std::int16_t crlfpos;
// Bit time looked up in bitval by the SPEED index, not by the baud number: condx 0 gives 22.
std::int16_t weight;
// Milliseconds per bit at 45, 50, 56 and 75 baud, in the order of the SPEED choices.
const std::int16_t bitval[4] = {22, 20, 18, 13};

// There is no range check: condx must stay within 0 to num - 1, as configkey and readentry keep
// it.
const char* choicetext(int entry) { return config[entry].item[config[entry].condx]; }

// strtol stops at the first character that is not a digit, so "45 " gives 45, and a choice without
// a number, such as "OFF", gives 0.
int choicenum(int entry) { return static_cast<int>(std::strtol(choicetext(entry), nullptr, 10)); }
