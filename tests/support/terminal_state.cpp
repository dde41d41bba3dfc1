#include "support/terminal_state.h"

#include <cstring>
#include <vector>

#include "rtty/mouse/mouse.h"
#include "rtty/rtty.h"

namespace test {

namespace {

struct Global {
  void* at;
  std::size_t size;
};

// Every global of the terminal that it changes while it runs (the ones in rtty.h and the
// mouse service's status). A new one belongs here too.
const Global globals[] = {
    {config, sizeof config},     {info, sizeof info},         {&space, sizeof space},
    {&mark, sizeof mark},        {&period, sizeof period},    {&crlfpos, sizeof crlfpos},
    {&weight, sizeof weight},    {COM, sizeof COM},           {IRQ, sizeof IRQ},
    {&Com1, sizeof Com1},        {&Com2, sizeof Com2},        {&Com3, sizeof Com3},
    {&Com4, sizeof Com4},        {&Com5, sizeof Com5},        {&Com6, sizeof Com6},
    {&Com7, sizeof Com7},        {&Com8, sizeof Com8},        {&ComBase, sizeof ComBase},
    {&last_state, sizeof last_state}, {&casef, sizeof casef}, {&transmitting, sizeof transmitting},
    {&state, sizeof state},      {&counter, sizeof counter},  {&logfile, sizeof logfile},
    {logfname, sizeof logfname}, {fbuff, sizeof fbuff},       {sbuff, sizeof sbuff},
    {textbuff, sizeof textbuff}, {&curx, sizeof curx},        {&cury, sizeof cury},
    {keybuff, sizeof keybuff},   {&ptr, sizeof ptr},          {&mx, sizeof mx},
    {&my, sizeof my},            {&mcx, sizeof mcx},          {&mcy, sizeof mcy},
    {&mscnt, sizeof mscnt},      {&mousestatus, sizeof mousestatus},
    {&executing, sizeof executing}, {&msgstop, sizeof msgstop}, {&msgsending, sizeof msgsending},
    {&msgkeys, sizeof msgkeys},
    {loggedcall, sizeof loggedcall}, {&loggedtime, sizeof loggedtime},
};

// Taken while the test program starts, before any test has run the terminal: the globals are
// constant-initialised, so they hold their load-time values then.
struct LoadTimeState {
  std::vector<unsigned char> bytes;
  LoadTimeState() {
    for (const Global& global : globals) {
      const auto* from = static_cast<const unsigned char*>(global.at);
      bytes.insert(bytes.end(), from, from + global.size);
    }
  }
} load_time_state;

}  // namespace

void restore_terminal_state() {
  const unsigned char* from = load_time_state.bytes.data();
  for (const Global& global : globals) {
    std::memcpy(global.at, from, global.size);
    from += global.size;
  }
}

}  // namespace test
