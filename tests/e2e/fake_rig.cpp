// The tests' own rig server in front of a rigctld, for scripts: `fake_rig RIGCTLD-PORT` prints
// the port it listens on, then takes one behaviour a line on its standard input (pass, silent,
// slow MS, refuse CODE, hangup, garbage), answering "ok" to each, until the input ends.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

#include "support/fake_rig.h"

namespace {

bool read_behaviour(const std::string& line, test::Misbehaviour& misbehaviour) {
  std::istringstream words(line);
  std::string name;
  words >> name;
  misbehaviour = {};
  if (name == "pass") return true;
  if (name == "silent") misbehaviour.behaviour = test::RigBehaviour::silent;
  if (name == "hangup") misbehaviour.behaviour = test::RigBehaviour::hang_up;
  if (name == "garbage") misbehaviour.behaviour = test::RigBehaviour::garbage;
  if (name == "slow") {
    misbehaviour.behaviour = test::RigBehaviour::slow;
    words >> misbehaviour.delay_ms;
  }
  if (name == "refuse") {
    misbehaviour.behaviour = test::RigBehaviour::refuse_unkey;
    words >> misbehaviour.refusal;
  }
  return misbehaviour.behaviour != test::RigBehaviour::pass && !words.fail();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fake_rig RIGCTLD-PORT\n");
    return 2;
  }
  test::FakeRig rig(std::atoi(argv[1]));
  std::cout << rig.port() << std::endl;
  for (std::string line; std::getline(std::cin, line);) {
    test::Misbehaviour misbehaviour;
    if (!read_behaviour(line, misbehaviour)) {
      std::cout << "unknown behaviour: " << line << std::endl;
      continue;
    }
    rig.behave(misbehaviour);
    std::cout << "ok" << std::endl;
  }
  return 0;
}
