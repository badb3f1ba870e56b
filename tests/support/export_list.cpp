#include "tests/support/export_list.h"

#include <fstream>
#include <regex>
#include <sstream>

namespace velm::testing {

std::vector<std::string> ReadExportList(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  std::string map = std::regex_replace(text.str(), std::regex(R"(/\*[^*]*\*/)"), "");
  size_t global = map.find("global:");
  size_t local = map.find("local:");
  if (global == std::string::npos || local == std::string::npos || local < global) return {};
  std::string section = map.substr(global + 7, local - global - 7);
  std::vector<std::string> names;
  std::regex name(R"(([A-Za-z_][A-Za-z0-9_]*)\s*;)");
  for (std::sregex_iterator it(section.begin(), section.end(), name), end; it != end; ++it) {
    names.push_back((*it)[1]);
  }
  return names;
}

}  // namespace velm::testing
