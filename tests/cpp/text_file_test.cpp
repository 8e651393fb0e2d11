// Reading and writing a translator's text file. Reading: the content whole, whatever the size the
// system reports for the file, across the reader's chunks; a file without end is read until the
// interruption hook stops it. Writing: a regular file is replaced only once the new text is whole,
// so a write that the hook ends leaves the old file and nothing beside it. The error texts and the
// other targets of a write are checked from Python.
#include <gtest/gtest.h>

#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "error_of.hpp"
#include "fs/read_file.hpp"
#include "fs/write_file.hpp"

namespace {

using tessaro_fs::read_text_file;
using tessaro_fs::write_text_file;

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

TEST(ReadTextFile, ReadingADeviceWithoutEndRunsTheHookUntilItThrows) {
  // /dev/zero never ends: the hook that would run the signal handlers runs every few MiB read, and
  // what it throws ends the read.
  struct Stop {};
  int calls = 0;
  EXPECT_THROW(read_text_file("/dev/zero",
                              [&] {
                                if (++calls == 3) throw Stop{};
                              }),
               Stop);
  EXPECT_EQ(calls, 3);
}

std::set<std::string> entries_of(const std::string& dir) {
  std::set<std::string> names;
  DIR* listing = opendir(dir.c_str());
  while (const dirent* entry = readdir(listing)) names.insert(entry->d_name);
  closedir(listing);
  return names;
}

TEST(WriteTextFile, AWriteTheHookEndsKeepsTheOldFile) {
  char dir_template[] = "/tmp/write_file_XXXXXX";
  const std::string dir = mkdtemp(dir_template);
  const std::string path = dir + "/text";
  const std::string old = "the old text\n";
  std::ofstream(path, std::ios::binary) << old;
  // Two chunks: the hook runs between them, where a signal handler may raise.
  const std::string text(tessaro_fs::kFileChunk + 1, 'a');
  struct Stop {};
  int calls = 0;
  EXPECT_THROW(write_text_file(text, path,
                               [&] {
                                 ++calls;
                                 throw Stop{};
                               }),
               Stop);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(read_by_stream(path), old);
  EXPECT_EQ(entries_of(dir), (std::set<std::string>{".", "..", "text"}));

  calls = 0;
  write_text_file(text, path, [&] { ++calls; });
  EXPECT_GT(calls, 0);
  EXPECT_EQ(read_by_stream(path), text);
  EXPECT_EQ(entries_of(dir), (std::set<std::string>{".", "..", "text"}));
  std::remove(path.c_str());
  rmdir(dir.c_str());
}

}  // namespace
