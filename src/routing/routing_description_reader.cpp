#include "routing/routing_description_reader.h"

#include <cstring>

#include "framework/diagnostics_log.h"

int RoutingDescriptionReader::CountPattern(const std::string& text, const std::string& pattern) {
  if (pattern.empty()) return 0;
  int count = 0;
  for (std::size_t at = text.find(pattern); at != std::string::npos; at = text.find(pattern, at + 1)) ++count;
  return count;
}

bool RoutingDescriptionReader::ContainsElementKeyword(const std::string& line) {
  for (const char* keyword : {"SUMTRIB", "OL", "AL", "ZL", "SP"}) {
    if (line.find(keyword) != std::string::npos) return true;
  }
  return false;
}

bool RoutingDescriptionReader::ReadLine(std::FILE* file, std::string& line) {
  char buffer[kLineBuffer];
  line.clear();
  if (!std::fgets(buffer, static_cast<int>(kLineBuffer), file)) return false;
  line.assign(buffer, std::strlen(buffer));
  return true;
}

RoutingDescriptionReader::Totals RoutingDescriptionReader::CountDescriptions() {
  Totals totals;
  auto end_of_file = [&] {
    log_ << "FATAL: error reading a routing description from control file! (eof reached)."
         << "[end-entry]";
    throw kEndOfFile;
  };
  if (std::feof(file_)) end_of_file();
  std::string line;
  for (;;) {
    ReadLine(file_, line);
    if (line.find("TG") != std::string::npos) {
      ++totals.stretches;
    } else if (!ContainsElementKeyword(line)) {
      break;
    }
    totals.ol += CountPattern(line, "OL");
    totals.ampersand += CountPattern(line, "&");
    totals.sumtrib += CountPattern(line, "SUMTRIB");
    totals.zl += CountPattern(line, "ZL");
    totals.al += CountPattern(line, "AL");
    totals.sp += CountPattern(line, "SP");
    if (std::feof(file_)) end_of_file();
  }
  return totals;
}

void RoutingDescriptionReader::Start() {
  if (std::feof(file_)) {
    log_ << "FATAL: rerror reading routing description \n2nd run, (1st run: o.k.)"
         << "[end-entry]";
    throw kEndOfFile;
  }
  ReadLine(file_, held_);
}

bool RoutingDescriptionReader::HasNext() const { return held_.find("TG") != std::string::npos; }

bool RoutingDescriptionReader::Next(std::string& text, int number) {
  if (!HasNext()) return false;
  text.clear();
  std::string line = held_;
  for (;;) {
    if (line.empty() || line.back() != '\n') {
      log_ << "FATAL: string is too long (max. " << static_cast<int>(kLineBuffer) << " chars):\n"
           << line << "[end-entry]";
      throw kTooLong;
    }
    line.pop_back();
    text += line;
    if (text.size() > kMaxDescription) {
      log_ << "FATAL: routing description " << number << " is too long (max. " << static_cast<int>(kMaxDescription)
           << " chars):\n"
           << text.substr(0, 200) << " ..."
           << "[end-entry]";
      throw kTooLong;
    }
    if (std::feof(file_)) {
      log_ << "FATAL: unexpected end of control file reached reading routing descriptions"
           << "[end-entry]";
      throw kEndOfFile;
    }
    ReadLine(file_, line);
    if (line.find("TG") != std::string::npos || !ContainsElementKeyword(line)) {
      held_ = line;
      return true;
    }
  }
}
