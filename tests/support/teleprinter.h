// Reading back what went out on the line, as a teleprinter would print it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace test {

// The text printed from the codes, CR and LF included; shift codes and blanks print nothing.
std::string printed(const std::vector<std::uint8_t>& codes);

}  // namespace test
