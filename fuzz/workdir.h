// Shared by every fuzz target: a private directory per process, where the
// input's bytes become real files that the code under test opens by name.
// The process never enters it: libFuzzer reads its corpus and seed
// directories by the names given on its command line, relative ones too,
// while inputs run, so the working directory must stay as it was.
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzzdir {

// Removes the directory and what the runs left in it when the process ends.
inline void RemoveWorkDir();

inline const std::string& WorkDir() {
  static const std::string dir = [] {
    std::string d = "/tmp/fuzzXXXXXX";
    if (mkdtemp(d.data()) == nullptr) return std::string();
    std::atexit(RemoveWorkDir);
    return d;
  }();
  return dir;
}

inline bool HaveWorkDir() { return !WorkDir().empty(); }

// The host path of `name` inside the work directory.
inline std::string HostPath(const std::string& name) { return WorkDir() + "/" + name; }

inline bool WriteFile(const std::string& name, const void* data, std::size_t size) {
  std::FILE* f = std::fopen(HostPath(name).c_str(), "wb");
  if (f == nullptr) return false;
  bool ok = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

inline void RemoveFile(const std::string& name) { std::remove(HostPath(name).c_str()); }

inline void RemoveWorkDir() {
  const std::string& dir = WorkDir();
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name != "." && name != "..") RemoveFile(name);
    }
    closedir(d);
  }
  rmdir(dir.c_str());
}

}  // namespace fuzzdir
