// tablecat: the progress display. Owns the one line on standard error that
// shows a long conversion's table, percentage and records a second: drawn
// only on a terminal, only after about a second, at most ten times a
// second, and cleared at the end, so nothing of it reaches a file or a
// pipe. Calls platform/ for the clock and standard error; called by the
// conversion.
#pragma once

#include <cstdint>
#include <string>

class Progress {
 public:
  Progress(std::string name, std::uint64_t total, bool enabled);
  ~Progress() { Clear(); }
  // Every kStride records: cheap enough to ask for in the record loop.
  static constexpr std::uint64_t kStride = 4096;
  void Tick(std::uint64_t done) {
    if (enabled_ && done % kStride == 0) Draw(done);
  }
  void Clear();

 private:
  void Draw(std::uint64_t done);
  std::string name_;
  std::uint64_t total_;
  bool enabled_;
  bool drawn_ = false;
  double start_ = 0;
  double last_ = 0;
};
