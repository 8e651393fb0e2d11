// The zstd command-line tool as an independent decoder and encoder, in a scratch folder of its own.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Gives each test its own temporary folder and helpers that pass bytes through files to shell
// commands and back, skipping the test where the shell finds no zstd.
class ZstdTool : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("command -v zstd >/dev/null 2>&1") != 0) GTEST_SKIP() << "no zstd command";
    // mkdtemp replaces the X's in place, so this must be a writable array.
    char pattern[] = "/tmp/tessaro-zstd-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    // This also runs after a skip or a failed mkdtemp, when dir_ is still empty.
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

  std::string path(const char* name) const { return (dir_ / name).string(); }

  static void write_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  static std::vector<std::uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // A nonzero status fails the test but returns only from this helper; the caller goes on.
  static void run(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

  std::filesystem::path dir_;
};

