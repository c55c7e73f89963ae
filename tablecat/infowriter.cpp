// --info: each table described for a person to read, its fields one a line.
#include <algorithm>
#include <string>
#include <vector>

#include "tablecat/writer.h"

namespace {

// Characters, not bytes, so that a name in another script keeps its
// column straight.
std::size_t Shown(const std::string& s) {
  std::size_t n = 0;
  // A UTF-8 continuation byte has 10 as its top two bits, so only the first byte of each character
  // adds one: "Größe" is 7 bytes and counts 5.
  for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

std::string Padded(const std::string& s, std::size_t width) {
  std::size_t n = Shown(s);
  // The test comes first because width - n is unsigned and would wrap to a huge count for a longer
  // name. "Größe" in a width of 8 gets 3 blanks.
  return n >= width ? s : s + std::string(width - n, ' ');
}

std::string RightAligned(const std::string& s, std::size_t width) {
  // Measures bytes, which equals the character count only for ASCII; its callers pass digits and
  // the fixed headings.
  return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

// A negative width or decimals count gives an empty cell, while zero is printed as 0.
std::string Number(int n) { return n >= 0 ? std::to_string(n) : ""; }

// Where the code page came from, in words.
std::string Why(const std::string& from) {
  if (from == "-e") return "named by -e";
  if (from == "-E") return "none declared and the text is not UTF-8: -E names it";
  if (from == ".cpg") return "named by its .cpg file";
  if (from == "detected") return "none declared: the text is UTF-8";
  if (from == "default") return "none declared: the DOS code page";
  // Any other source is named as it stands, so a new special value needs its own case above.
  return "named by its " + from;
}

std::string Format(const TableInfo& info) {
  if (info.format == "db") return ".DB table, file version " + info.version;
  return ".DBF table, " + info.version;
}

class InfoWriter : public Writer {
 public:
  explicit InfoWriter(Sink& sink) : sink_(sink) {}

  void Begin(const TableInfo& info) override {
    sink_.Append("file:      " + info.file + "\n");
    sink_.Append("format:    " + Format(info) + "\n");
    sink_.Append("records:   " + std::to_string(info.records) + "\n");
    sink_.Append("code page: " + info.codepage + " (" + Why(info.codepageFrom) + ")\n");
    Fields(info.columns);
    sink_.Put('\n');
  }

  // Rows add nothing, since Begin has already written the whole description.
  void Write(const Row&) override {}

 private:
  void Fields(const std::vector<Column>& columns) {
    std::vector<std::vector<std::string>> lines;
    // The heading is a line like the rest, so it counts toward the widths. Every line needs
    // exactly six cells, to match the widths and the indexes below.
    lines.push_back({"#", "name", "type", "width", "decimals", "key"});
    for (std::size_t i = 0; i < columns.size(); ++i) {
      const Column& c = columns[i];
      lines.push_back({std::to_string(i + 1), c.name, c.type, Number(c.width), Number(c.decimals), c.key ? "key" : ""});
    }
    std::vector<std::size_t> widths(6, 0);
    for (const auto& line : lines) {
      for (std::size_t k = 0; k < line.size(); ++k) widths[k] = std::max(widths[k], Shown(line[k]));
    }
    // Numbers to the right, words to the left, and no blanks at a line's end.
    for (const auto& line : lines) {
      std::string text = RightAligned(line[0], widths[0]) + "  " + Padded(line[1], widths[1]) + "  " +
                         Padded(line[2], widths[2]) + "  " + RightAligned(line[3], widths[3]) + "  " +
                         RightAligned(line[4], widths[4]) + "  " + line[5];
      while (!text.empty() && text.back() == ' ') text.pop_back();
      sink_.Append(text + "\n");
    }
  }

  // Held by reference, so the sink must outlive the writer.
  Sink& sink_;
};

}  // namespace

std::unique_ptr<Writer> MakeInfoWriter(Sink& sink) { return std::make_unique<InfoWriter>(sink); }
