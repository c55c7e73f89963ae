// DOS text-mode output: LF becomes CR LF, and bytes leave in large pieces.
#include <cstring>
#include <memory>
#include <vector>

#include "platform/hostio.h"
#include "platform/platform.h"

namespace {

constexpr std::size_t kTextBufSize = 64 * 1024;

struct TextBuf {
  std::unique_ptr<char[]> data = std::make_unique<char[]>(kTextBufSize);
  std::size_t used = 0;
  int error = 0;  // the first failed flush, kept for close
};

// Indexed by host descriptor; only output files are registered.
std::vector<std::unique_ptr<TextBuf>> gText;

TextBuf* Find(int fd) {
  if (fd < 0 || static_cast<std::size_t>(fd) >= gText.size()) return nullptr;
  return gText[static_cast<std::size_t>(fd)].get();
}

int Flush(int fd, TextBuf& tb) {
  if (tb.used == 0 || tb.error != 0) return tb.error;
  tb.error = PlatWriteAll(fd, tb.data.get(), tb.used);
  tb.used = 0;
  return tb.error;
}

}  // namespace

bool PlatIsTextHandle(int fd) { return Find(fd) != nullptr; }

void PlatRegisterText(int fd) {
  if (static_cast<std::size_t>(fd) >= gText.size()) gText.resize(static_cast<std::size_t>(fd) + 1);
  gText[static_cast<std::size_t>(fd)] = std::make_unique<TextBuf>();
}

int PlatTextWrite(int fd, const char* buf, std::size_t n) {
  TextBuf& tb = *Find(fd);
  if (tb.error != 0) return tb.error;
  const char* end = buf + n;
  while (buf < end) {
    // Room for one more translated LF is kept at the end of the buffer.
    if (kTextBufSize - tb.used < 2 && Flush(fd, tb) != 0) return tb.error;
    std::size_t room = kTextBufSize - tb.used - 1;
    std::size_t take = static_cast<std::size_t>(end - buf) < room ? static_cast<std::size_t>(end - buf) : room;
    const void* lf = std::memchr(buf, '\n', take);
    std::size_t plain = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - buf) : take;
    std::memcpy(tb.data.get() + tb.used, buf, plain);
    tb.used += plain;
    buf += plain;
    if (lf) {
      tb.data[tb.used++] = '\r';
      tb.data[tb.used++] = '\n';
      ++buf;
    }
  }
  return 0;
}

int PlatTextWriteThrough(int fd, const char* buf, std::size_t n) {
  TextBuf& tb = *Find(fd);
  if (Flush(fd, tb) != 0) return tb.error;
  tb.error = PlatWriteAll(fd, buf, n);
  return tb.error;
}

int PlatTextClose(int fd) {
  TextBuf& tb = *Find(fd);
  int rc = Flush(fd, tb);
  gText[static_cast<std::size_t>(fd)].reset();
  return rc;
}
