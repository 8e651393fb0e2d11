// The data files under tests/fixtures, read line by line.
#pragma once

#include <fstream>
#include <string>
#include <vector>

// The data lines of the fixture `name`, without empty lines and "#" comments; none when the file
// cannot be read.
inline std::vector<std::string> fixture_lines(const std::string& name) {
  std::ifstream in(std::string(TESSARO_FIXTURES_DIR "/") + name);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line[0] != '#') lines.push_back(line);
  }
  return lines;
}
