// Test support: a fresh temporary directory that a test enters for its
// lifetime, and running a built program as a child process in it.
#pragma once

#include <map>
#include <string>
#include <vector>

class TestDir {
 public:
  TestDir();
  ~TestDir();
  TestDir(const TestDir&) = delete;
  TestDir& operator=(const TestDir&) = delete;
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
  std::string previous_;
};

struct RunResult {
  int status = -1;      // exit status, or -1 when the program did not exit normally
  std::string console;  // everything written to standard output
};

// The words that start `program args...` on this host. A program built for
// another processor (a cross build, tested under the emulator it was
// configured with) goes through that emulator; a program of this host, such
// as /bin/sh, and every program of a native build, run as they are.
std::vector<std::string> HostCommand(const std::string& program, const std::vector<std::string>& args);

// Runs `program` with `args` in the current directory, standard input empty.
RunResult RunProgram(const std::string& program, const std::vector<std::string>& args);

// A run whose standard output and standard error are kept apart, with
// `input` on standard input.
struct FullRun {
  int status = -1;  // exit status, or 128 + the signal that ended it
  std::string out;
  std::string err;
};
FullRun RunFull(const std::string& program, const std::vector<std::string>& args, const std::string& input = "");

// Runs the test program `suite` with TABLE_FIXTURE_COPIES set to `folder`,
// so that every table file its tests write is kept there (see WriteFile),
// for a test that runs another program on each of them.
void KeepFixtureCopies(const std::string& suite, const std::string& folder);

// Every regular file under the current directory but the export outputs
// (names ending in .TXT, any case), by relative path, with its bytes: what
// a run of a program must leave as it was.
std::map<std::string, std::string> InputFilesHere();
