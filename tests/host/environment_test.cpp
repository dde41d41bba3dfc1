// The environment settings' one table: what --help says and how values are read come from it,
// and the README and the manual page give the same defaults.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/host/process/environment.h"

namespace {

using pc::host::EnvironmentSetting;
using pc::host::environment_settings;

// The source tree, found from this file's own place in it.
const std::filesystem::path source =
    std::filesystem::path(__FILE__).parent_path().parent_path().parent_path();

// A file that can't be opened gives no lines, so the tests then fail on the first name or default
// they miss.
std::vector<std::string> lines_of(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Each search starts again at the front, so a match formed by an erasure goes too. The part must
// not be empty: it would be found for ever.
std::string without(std::string text, const std::string& part) {
  for (std::size_t at; (at = text.find(part)) != std::string::npos;) text.erase(at, part.size());
  return text;
}

std::string trimmed(const std::string& text) {
  std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Empty parts are kept: "|a|b|" split by "|" gives "", "a", "b" and "", so a table row's first
// cell is at index 1. The separator must not be empty.
std::vector<std::string> split(const std::string& text, const std::string& by) {
  std::vector<std::string> parts;
  std::size_t from = 0;
  for (std::size_t at; (at = text.find(by, from)) != std::string::npos; from = at + by.size()) {
    parts.push_back(text.substr(from, at - from));
  }
  parts.push_back(text.substr(from));
  return parts;
}

// The README's table of variables: each name with its default, backticks dropped. A row may
// name several, their defaults then in the same order.
std::map<std::string, std::string> readme_defaults() {
  std::map<std::string, std::string> defaults;
  bool in_table = false;
  for (const std::string& line : lines_of(source / "README.md")) {
    if (line == "| Variable | Default | Meaning |") in_table = true;
    if (!in_table) continue;
    // The first line that is no row ends the table. The rule under the heading is a row as well,
    // and is passed over by the next check for its name.
    if (line.empty() || line[0] != '|') break;
    if (line.rfind("| `MORVANTI_", 0) != 0) continue;
    // An escaped bar belongs to a cell's text and would split it in two, so it is dropped first.
    std::vector<std::string> cells = split(without(line, "\\|"), "|");
    if (cells.size() < 3) continue;
    std::vector<std::string> names = split(trimmed(without(cells[1], "`")), ", ");
    std::string value = trimmed(without(cells[2], "`"));
    // A lone name keeps its default whole, even one with a comma in it; with two names "1, 2"
    // becomes "1" for the first and "2" for the second.
    std::vector<std::string> values = names.size() > 1 ? split(value, ", ")
                                                       : std::vector<std::string>{value};
    for (std::size_t i = 0; i < names.size(); ++i) {
      // A name without a value gets a text that shows up in the failed comparison.
      defaults[names[i]] = i < values.size() ? values[i] : "(no default given)";
    }
  }
  return defaults;
}

// The manual page's entry that names the variable, as plain lower-case text.
std::string manual_entry(const std::string& name) {
  std::vector<std::string> lines = lines_of(source / "docs" / "morvanti.1");
  std::string entry;
  bool inside = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line == ".TP" || line.rfind(".SH", 0) == 0) {
      if (inside) break;
      // The variable stands in the tag, the line after .TP, hence the look ahead. The next .TP or
      // .SH ends the entry.
      inside = line == ".TP" && i + 1 < lines.size() && lines[i + 1].find(name) != std::string::npos;
      continue;
    }
    if (!inside) continue;
    std::string text = line;
    // Of a macro line such as .B the arguments are kept, from the blank on. A macro without any
    // has no blank, and the minimum turns npos into the size, since substr would throw beyond it.
    if (!text.empty() && text[0] == '.') text = text.substr(std::min(text.find(' '), text.size()));
    text = without(without(without(without(text, "\""), "\\fR"), "\\fB"), "\\fI");
    entry += " " + text;
  }
  std::string plain;
  for (char c : entry) {
    // Lines are joined with blanks and runs of them become one, so a default is found even where
    // the page breaks the line inside it.
    if (c == ' ' && !plain.empty() && plain.back() == ' ') continue;
    plain += char(std::tolower(static_cast<unsigned char>(c)));
  }
  return plain;
}

// Cuts a default before its first blank, comma, colon or bracket, so "localhost:4532" gives
// "localhost"; without any of these the text stays whole.
std::string first_word(const std::string& text) {
  return text.substr(0, text.find_first_of(" ,:("));
}

TEST(EnvironmentSettings, TheReadmeAndTheManualPageGiveTheTablesDefaults) {
  std::map<std::string, std::string> readme = readme_defaults();
  for (const EnvironmentSetting* setting : environment_settings) {
    const std::string name = setting->name;
    const std::string fallback = pc::host::default_text(*setting);
    // Stops the test here, since the lookup below would add a missing name with an empty default.
    ASSERT_TRUE(readme.count(name)) << name << " is missing from the README's table";
    EXPECT_EQ(readme[name], fallback) << name;
    // Names found are struck off, so what is left at the end is in the README but not in the
    // table.
    readme.erase(name);
    // The manual page tells of a switch that 1 turns it on.
    if (setting->kind == EnvironmentSetting::Kind::on_off) continue;
    // The manual page is searched for the name up to its first blank, and has to give just the
    // default's first word, in any case of letters.
    std::string entry = manual_entry(split(name, " ")[0]);
    std::string said = "default " + first_word(fallback);
    std::transform(said.begin(), said.end(), said.begin(), ::tolower);
    EXPECT_NE(entry.find(said), std::string::npos) << name << ": \"" << entry << "\"";
  }
  for (const auto& [name, fallback] : readme) {
    ADD_FAILURE() << "the README names " << name << ", which is no setting of the table";
  }
}

TEST(EnvironmentSettings, HelpGivesEachOnesValuesAndDefault) {
  std::string help = pc::host::environment_help();
  // One entry is spelled out in full to pin the layout; the loop then looks for the name and
  // default of each setting.
  EXPECT_NE(help.find("  MORVANTI_TU_MARK  the own unit's mark (stop) tone in Hz\n"
                      "    values: 300-3500\n"
                      "    default 2125\n"),
            std::string::npos)
      << help;
  for (const EnvironmentSetting* setting : environment_settings) {
    // The blanks on both sides keep a name from being found inside a longer one.
    EXPECT_NE(help.find(std::string("  ") + setting->name + "  "), std::string::npos)
        << setting->name;
    EXPECT_NE(help.find("    default " + pc::host::default_text(*setting) + "\n"),
              std::string::npos)
        << setting->name;
  }
}

// Every setting is read by one rule: a value not understood is told with what is taken.
TEST(EnvironmentSettings, ABadValueIsToldWithWhatIsTakenInstead) {
  const EnvironmentSetting& level = pc::host::setting::audio_level;
  // Not empty at first, to show that a message is added after a blank and what was there is kept.
  std::string problem = "Earlier.";
  EXPECT_EQ(pc::host::read_number(level, "loud", problem), 0.5);
  EXPECT_EQ(pc::host::read_number(level, "0.3", problem), 0.3);
  // A null value, as getenv gives for a variable not set, takes the default without a word: the
  // text below holds the message about "loud" alone.
  EXPECT_EQ(pc::host::read_number(level, nullptr, problem), 0.5);
  EXPECT_EQ(problem, "Earlier. MORVANTI_AUDIO_LEVEL=loud is not understood; the default is kept.");
}

}  // namespace
