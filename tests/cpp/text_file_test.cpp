// Reading and writing whole files, and a translator's text in them. Reading: the content whole,
// whatever the size the system reports for the file, across the reader's chunks; a file without end
// is read until the interruption hook stops it. Writing: a regular file is replaced only once the new text is whole,
// so a write that the hook ends leaves the old file and nothing beside it, and writers racing on one
// name never write into a file that the name showed once. The error texts and the other targets of
// a write are checked from Python; here, that the file routines' failures reach the translators'
// callers with the same texts, as errors of the translators' kinds.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "error_of.hpp"
#include "fs/read_file.hpp"
#include "fs/write_file.hpp"
#include "translate/text_file.hpp"

namespace {

using tessaro_fs::read_file;
using tessaro_fs::write_file;
using tessaro_translate::read_text_file;
using tessaro_translate::write_text_file;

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
    EXPECT_EQ(read_file(path), text) << size;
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
  const std::string text = read_file("/proc/self/status");
  EXPECT_NE(text.find("Name:"), std::string::npos);
  EXPECT_EQ(read_file("/proc/version"), read_by_stream("/proc/version"));
}

TEST(ReadTextFile, ReadingADeviceWithoutEndRunsTheHookUntilItThrows) {
  // /dev/zero never ends: the hook that would run the signal handlers runs every few MiB read, and
  // what it throws ends the read.
  struct Stop {};
  int calls = 0;
  EXPECT_THROW(read_file("/dev/zero",
                         [&] {
                           if (++calls == 3) throw Stop{};
                         }),
               Stop);
  EXPECT_EQ(calls, 3);
}

// The text of the FileError that `action` raises, "" when none.
template <class Action>
std::string file_error_of(const Action& action) {
  try {
    action();
  } catch (const tessaro_fs::FileError& error) {
    return error.what();
  }
  return "";
}

TEST(TextFile, TheCallersSayWhatFailedInTheFileRoutinesWords) {
  // A directory is neither read nor written, a missing folder holds no file, and a name holding the
  // byte 0 names none.
  const std::string nul("a\0b", 3);
  const std::pair<std::string, std::string> cases[] = {
      {"/", "Is a directory (os error 21)"},
      {"/nonexistent-folder/text", "No such file or directory (os error 2)"},
      {nul, "file name contained an unexpected NUL byte"},
  };
  for (const auto& [path, text] : cases) {
    EXPECT_EQ(file_error_of([&] { read_file(path); }), text);
    EXPECT_EQ(file_error_of([&] { write_file("x", path); }), text);
    EXPECT_EQ(error_of([&] { read_text_file(path); }), "compression failed: " + text);
    EXPECT_EQ(error_of([&] { write_text_file("x", path); }), "translation error: " + text);
  }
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
  EXPECT_THROW(write_file(text, path,
                          [&] {
                            ++calls;
                            throw Stop{};
                          }),
               Stop);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(read_by_stream(path), old);
  EXPECT_EQ(entries_of(dir), (std::set<std::string>{".", "..", "text"}));

  calls = 0;
  write_file(text, path, [&] { ++calls; });
  EXPECT_GT(calls, 0);
  EXPECT_EQ(read_by_stream(path), text);
  EXPECT_EQ(entries_of(dir), (std::set<std::string>{".", "..", "text"}));
  std::remove(path.c_str());
  rmdir(dir.c_str());
}

// The content of the open file `fd` from its start.
std::string content_of(int fd) {
  std::string out;
  char buffer[4096];
  for (off_t at = 0;;) {
    const ssize_t got = pread(fd, buffer, sizeof buffer, at);
    if (got <= 0) return out;
    out.append(buffer, static_cast<std::size_t>(got));
    at += got;
  }
}

TEST(WriteTextFile, WritersRacingOnOneNameNeverWriteIntoAFileTheNameShowedBefore) {
  // Two writers replace one file over and over while a reader opens the name and keeps each file it
  // finds open for a while. A file, once a name showed it, keeps its text: a writer that opened it
  // and found the name replaced before its own replace starts again from the name, or fails with
  // the error that says so. Every text read is one writer's text, whole.
  char dir_template[] = "/tmp/write_race_XXXXXX";
  struct stat shm {};
  std::string dir_pattern = stat("/dev/shm", &shm) == 0 && S_ISDIR(shm.st_mode) ? "/dev/shm/write_race_XXXXXX" : "";
  const std::string dir = dir_pattern.empty() ? mkdtemp(dir_template) : mkdtemp(dir_pattern.data());
  const std::string path = dir + "/text";
  const auto text_of = [](int writer, int write) {
    std::string text = "writer " + std::to_string(writer) + " write " + std::to_string(write) + "\n";
    while (text.size() < 300) text += text;
    return text;
  };
  write_text_file(text_of(0, 0), path);
  std::atomic<bool> stop{false};
  std::atomic<int> written{0}, failed{0}, other_errors{0};
  std::vector<std::thread> writers;
  for (int writer = 1; writer <= 2; ++writer) {
    writers.emplace_back([&, writer] {
      for (int write = 1; !stop.load(); ++write) {
        const std::string outcome = error_of([&] { write_text_file(text_of(writer, write), path); });
        if (outcome.empty()) {
          ++written;
        } else if (outcome == "translation error: the target kept changing while it was replaced: another writer "
                              "replaced or removed it") {
          ++failed;
        } else {
          ++other_errors;
          ADD_FAILURE() << outcome;
        }
      }
    });
  }
  const auto whole = [&](const std::string& text) {
    const std::size_t space = text.find(' ', 7), end = text.find('\n');
    if (text.rfind("writer ", 0) != 0 || space == std::string::npos || end == std::string::npos) return false;
    return text == text_of(std::stoi(text.substr(7)), std::stoi(text.substr(space + 7, end)));
  };
  int broken = 0, rewritten = 0, seen = 0;
  std::deque<std::pair<int, std::string>> held;  // files the name showed, and the text each had then
  const auto check_oldest = [&] {
    if (content_of(held.front().first) != held.front().second) ++rewritten;
    close(held.front().first);
    held.pop_front();
  };
  // Two seconds of reads, and on until a writer got through: a loaded machine may have run none yet.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (std::chrono::steady_clock::now() < until || written.load() == 0) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    std::string text = content_of(fd);
    ++seen;
    if (!whole(text)) ++broken;
    held.emplace_back(fd, std::move(text));
    if (held.size() > 64) check_oldest();
  }
  stop = true;
  for (std::thread& writer : writers) writer.join();
  while (!held.empty()) check_oldest();
  EXPECT_EQ(rewritten, 0) << "files written after a name showed them, of " << seen;
  EXPECT_EQ(broken, 0) << "texts read that are no writer's whole text";
  EXPECT_EQ(other_errors, 0);
  EXPECT_GT(written, 0);
  EXPECT_TRUE(whole(read_by_stream(path)));
  EXPECT_EQ(entries_of(dir), (std::set<std::string>{".", "..", "text"}));
  std::remove(path.c_str());
  rmdir(dir.c_str());
}

}  // namespace
