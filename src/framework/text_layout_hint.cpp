#include "framework/text_layout_hint.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>

namespace {

// The first bytes are enough to tell a file's layout; a station file's first lines hold them.
constexpr std::size_t kBytesLooked = 65536;

bool IsUtf16(const std::string& head) {
  if (head.size() >= 2 && ((head[0] == '\xFF' && head[1] == '\xFE') || (head[0] == '\xFE' && head[1] == '\xFF'))) {
    return true;
  }
  // Without a byte-order mark: every other byte of ASCII text is NUL.
  const auto nul = std::count(head.begin(), head.end(), '\0');
  return head.size() >= 8 && static_cast<std::size_t>(nul) * 4 >= head.size();
}

// A decimal comma: a digit, a comma, a digit, in a field that holds no other comma ("0,4";
// "1,2,3" is a list).
bool HasDecimalComma(const std::string& head) {
  std::size_t start = 0;
  while (start < head.size()) {
    std::size_t end = head.find_first_of(" \t;\r\n", start);
    if (end == std::string::npos) end = head.size();
    const std::string field = head.substr(start, end - start);
    const std::size_t comma = field.find(',');
    if (comma != std::string::npos && comma > 0 && comma + 1 < field.size() && field.find(',', comma + 1) == std::string::npos &&
        std::isdigit(static_cast<unsigned char>(field[comma - 1])) &&
        std::isdigit(static_cast<unsigned char>(field[comma + 1]))) {
      return true;
    }
    start = end + 1;
  }
  return false;
}

}  // namespace

std::string TextLayoutHint(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "";
  std::string head(kBytesLooked, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<std::size_t>(in.gcount()));
  if (IsUtf16(head)) {
    return " The file is written in UTF-16 (two bytes a character, a NUL byte beside every letter): save it as "
           "UTF-8 or ASCII text.";
  }
  std::string hint;
  if (head.find('\r') != std::string::npos && head.find('\n') == std::string::npos) {
    hint += " Its lines end in a carriage return alone (CR, the line end of old Mac programs), so it reads as one "
            "line: save it with LF or CR LF line ends.";
  }
  const std::string first_lines = head.substr(0, head.find('\n', head.find('\n') + 1));
  if (std::count(first_lines.begin(), first_lines.end(), ';') >= 3) {
    hint += " Its fields are separated by semicolons: separate them by blanks or tabs.";
  }
  if (HasDecimalComma(head)) hint += " It writes decimal commas (\"0,4\"): write decimal points (\"0.4\").";
  return hint;
}
