// The progress line.
#include "tablecat/progress.h"

#include <cstdio>

#include "platform/hostfiles.h"
#include "textexport/console.h"

Progress::Progress(std::string name, std::uint64_t total, bool enabled)
    : name_(std::move(name)), total_(total), enabled_(enabled) {
  if (enabled_) start_ = last_ = PlatSeconds();
}

void Progress::Draw(std::uint64_t done) {
  double now = PlatSeconds();
  if (now - start_ < 1.0 || now - last_ < 0.1) return;
  last_ = now;
  char line[96];
  int percent = textexport::ProgressPercent(static_cast<std::int64_t>(done), static_cast<std::int64_t>(total_));
  if (percent > 100) percent = 100;
  std::snprintf(line, sizeof line, "  %3d%%  %.0f records/s", percent, static_cast<double>(done) / (now - start_));
  // \r and "erase to the end of the line": the next line drawn replaces it.
  PlatWriteError("\r\033[K" + name_ + line);
  drawn_ = true;
}

void Progress::Clear() {
  if (drawn_) PlatWriteError("\r\033[K");
  drawn_ = false;
}
