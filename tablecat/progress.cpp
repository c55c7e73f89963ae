// The progress line.
#include "tablecat/progress.h"

#include <cstdio>

#include "platform/hostfiles.h"

Progress::Progress(std::string name, std::uint64_t total, bool enabled)
    : name_(std::move(name)), total_(total), enabled_(enabled) {
  if (enabled_) start_ = last_ = PlatSeconds();
}

void Progress::Draw(std::uint64_t done) {
  double now = PlatSeconds();
  if (now - start_ < 1.0 || now - last_ < 0.1) return;
  last_ = now;
  char line[96];
  unsigned percent = total_ > 0 ? static_cast<unsigned>(done * 100 / total_) : 100;
  if (percent > 100) percent = 100;
  std::snprintf(line, sizeof line, "  %3u%%  %.0f records/s", percent, static_cast<double>(done) / (now - start_));
  // \r and "erase to the end of the line": the next line drawn replaces it.
  PlatWriteError("\r\033[K" + name_ + line);
  drawn_ = true;
}

void Progress::Clear() {
  if (drawn_) PlatWriteError("\r\033[K");
  drawn_ = false;
}
