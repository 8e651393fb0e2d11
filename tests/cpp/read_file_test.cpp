// Reading a translator's text file: the content whole, whatever the size the system reports for
// the file, across the reader's chunks. The error texts are checked from Python.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "error_of.hpp"
#include "translate/read_file.hpp"

namespace {

using tessaro_translate::read_text_file;

std::string read_by_stream(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

TEST(ReadTextFile, ReadsEverySizeWhole) {
  char dir_template[] = "/tmp/read_file_XXXXXX";
  const std::string dir = mkdtemp(dir_template);
  const std::string path = dir + "/text";
  // Sizes around the reader's 64 KiB chunk, with a three-byte character on every boundary.
  for (const std::size_t size : {0u, 1u, 65535u, 65536u, 65537u, 131072u, 200003u}) {
    std::string text;
    while (text.size() < size) text += text.size() % 7 == 0 ? "\xe2\x82\xac" : "a";
    {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out << text;
    }
    EXPECT_EQ(read_text_file(path), text) << size;
    if (!text.empty()) {
      text.back() = '\xff';
      {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
      }
      EXPECT_EQ(error_of([&] { read_text_file(path); }), "compression failed: stream did not contain valid UTF-8")
          << size;
    }
  }
  std::remove(path.c_str());
  rmdir(dir.c_str());
}

TEST(ReadTextFile, ReadsFilesWhoseSizeIsNotKnown) {
  // The system gives size 0 for the files of /proc, whose content is made when read.
  const std::string text = read_text_file("/proc/self/status");
  EXPECT_NE(text.find("Name:"), std::string::npos);
  EXPECT_EQ(read_text_file("/proc/version"), read_by_stream("/proc/version"));
}

}  // namespace
