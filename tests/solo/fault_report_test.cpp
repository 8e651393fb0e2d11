// Where fault reports go is process-wide state (the writer installed, and the file descriptor 2
// had open then), so this test has a process of its own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "error/fault.hpp"

namespace {

std::vector<std::string> taken;  // the messages the writer took

// Takes the reports whose message starts with "taken".
bool writer(std::string_view head, std::string_view message) noexcept {
  if (!message.starts_with("taken")) return false;
  taken.emplace_back(std::string(head) + std::string(message));
  return true;
}

// A new empty file, open for reading and writing, already unlinked.
int scratch_file() {
  char name[] = "/tmp/fault_report_XXXXXX";
  const int fd = ::mkstemp(name);
  ::unlink(name);
  return fd;
}

std::string contents(int fd) {
  std::string text(4096, '\0');
  const ssize_t got = ::pread(fd, text.data(), text.size(), 0);
  text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return text;
}

void report(const std::string& message) { tessaro_error::report_fault(message, std::source_location::current()); }

TEST(FaultReport, GoesToTheWriterOrToDescriptor2OnlyWhileItIsTheFileItWas) {
  const int saved = ::dup(2);
  const int first = scratch_file(), second = scratch_file();
  ASSERT_GE(saved, 0);
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  ::dup2(first, 2);
  report("before any writer");  // to descriptor 2, whatever it is
  tessaro_error::install_fault_report_writer(&writer);
  report("taken by the writer");
  report("not taken");
  ::dup2(second, 2);  // another file now
  report("not taken, another file");
  ::dup2(first, 2);  // the same file again, by another descriptor
  report("not taken, the first file again");
  ::close(2);
  report("not taken, closed");
  tessaro_error::install_fault_report_writer(&writer);  // descriptor 2 closed then
  const int data = ::open("/dev/null", O_WRONLY);       // a program's next file takes it
  report("not taken, closed at the installation");
  ::close(data);
  ::dup2(first, 2);
  report("not taken, a file opened later");
  ::dup2(saved, 2);
  ::close(saved);

  const std::string head =
      "thread '[^']*' \\([0-9]+\\) hit an internal fault at [^:]*fault_report_test\\.cpp:[0-9]+:[0-9]+:\n";
  const std::string written = contents(first);
  EXPECT_TRUE(std::regex_match(written, std::regex(head + "before any writer\n" + head + "not taken\n" + head +
                                                   "not taken, the first file again\n")))
      << written;
  EXPECT_EQ(contents(second), "");
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_TRUE(std::regex_match(taken[0], std::regex(head + "taken by the writer"))) << taken[0];
}

}  // namespace
