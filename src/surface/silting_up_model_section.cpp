// The section [SiltingUpModel] after its two frame lines: method, statistics, grid files, the
// subbasin block of minimum rain pauses, the readgrid flag and the parameters or expressions.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "framework/diagnostics_log.h"
#include "framework/input_places.h"
#include "surface/silting_up_model.h"

namespace {

constexpr const char* kKeyword = "SiltingUpExpressions";

const char* const kGroupHelp =
    "\npossible error by using the same parameters\nfor groups of subbasins:\nat least the first AND the last "
    "subbasin code have\nto be specified with all their parameters like this:\n(if the smallest code is 1 and the "
    "largest code is 8)\n1\t8\n3\t3\n8\t8\n14\t14\n0.4\t0.4\n0.01\t0.01\n0.1\t0.1\n..\t..\nThen, to all "
    "subcatchments with zone-codes ranging from 1 to 7 the \nparameters of subbasin 1 will be assigned!";

void SkipLine(std::FILE* f) {
  for (int c = std::fgetc(f); c != EOF && c != '\n'; c = std::fgetc(f)) {
  }
}

// One line with its line end (if any); false at the end of the file with nothing read.
bool ReadLine(std::FILE* f, std::string& line) {
  line.clear();
  for (int c = std::fgetc(f); c != EOF; c = std::fgetc(f)) {
    line += static_cast<char>(c);
    if (c == '\n') break;
  }
  return !line.empty();
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool OnlySpace(const std::string& text) {
  for (char c : text)
    if (!IsSpace(c)) return false;
  return true;
}

}  // namespace

void siltingupclass::ReadStatisticsLine(std::FILE* f, std::string& name, int& code, const std::string& item) {
  char buffer[kLineLength + 1] = {0};
  const long line_start = f ? std::ftell(f) : -1;
  if (!f || std::fscanf(f, "%1200s%d", buffer, &code) != 2) ControlFileError(item, ModuleName);
  JudgeStatisticsCode(f, line_start, code);
  name = buffer;
  SkipLine(f);
}

void siltingupclass::ReadSection(std::FILE* f) {
  // An optional first line that begins with an integer is the method; otherwise it is already
  // the statistics line.
  const long start = std::ftell(f);
  int value = 0;
  if (ReadNumber(f, &value, "method of " + ModuleName)) {
    JudgeControlValue(f, start, value, "submodel sections", "method", 0, 10);
    method = value;
    SkipLine(f);
  } else {
    std::fseek(f, start, SEEK_SET);
    method = 1;
  }
  ReadStatisticsLine(f, dispositionTableName, dispositionStatCode,
                     "name of the statistics for silting disposition SDISP ");
  ReadStatisticsLine(f, directRunoffTableName, directRunoffStatCode,
                     "name of the statistics for direct runoff from silting up model (QDSU) ");
  const char* const file_items[] = {"name of the silting-up-disposition-grid, ", "name of the RAINPAUSE-grid, ",
                                    "name of the EKIN-grid, ", "name of the TSBB-grid, ", "name of the QDSU-grid, "};
  const char* const code_items[] = {"Writegrid for silting-up-disposition-grid, ", "Writegrid for RAINPAUSE-grid, ",
                                    "Writegrid for EKIN-grid, ", "Writegrid for TSBB-grid, ",
                                    "Writegrid for QDSU-grid, "};
  for (int g = 0; g < 5; ++g) {
    ReadValue(f, "%s", &gridFiles[g], file_items[g]);
    ReadJudgedValue(f, &gridWriteCodes[g], code_items[g], "submodel sections", "write code", 0);
  }
  ReadSubbasinBlock(f);
  ReadJudgedValue(f, &readGrid, "read control parameter for storage grids for ", "submodel sections", "read switch", 0);
  ReadGridFlag = readGrid;
  if (method == 2) {
    double* const targets[] = {&parameters.A, &parameters.B, &parameters.C, &parameters.D,
                               &parameters.E, &parameters.F, &parameters.G, &parameters.H};
    const char* const items[] = {"parameter A for method 2 (I_0) ",   "parameter B for method 2 (I_inf) ",
                                 "parameter C for method 2 (I_inf) ", "parameter D for method 2 (I_inf) ",
                                 "parameter E for method 2 (C_v) ",   "parameter F for method 2 (C_v) ",
                                 "parameter G for method 2 (C_v) ",   "parameter H for method 2 (C_v) "};
    for (int p = 0; p < 8; ++p)
      ReadJudgedValue(f, targets[p], items[p], "[SiltingUpModel]", p == 0 ? "A" : "B to H", 0);
  } else if (method == 3) {
    ReadExpressionBlock(f);
  }
}

void siltingupclass::SubbasinBlockError(const std::string& text) {
  *logger << "FATAL: \n-----------------error------------\n" << text << kGroupHelp << "[end-entry]";
  throw 10;
}

void siltingupclass::ReadSubbasinBlock(std::FILE* f) {
  const int n = ZoneCount;
  const auto index_of = [&](int code) {
    if (!ZoneCodeMap || code < 0 || static_cast<std::size_t>(code) >= ZoneCodeMap->size()) return 0;
    return (*ZoneCodeMap)[static_cast<std::size_t>(code)];
  };
  listedCodes.assign(static_cast<std::size_t>(n) + 1, 0);
  minRainPause.assign(static_cast<std::size_t>(n) + 1, 0.0);
  if (n < 1 || !ZoneTable) return;
  const int cfirst = (*ZoneTable)[1].zone_code;
  const int cmax = MaxZoneCode;
  int prev = cfirst;
  int last_read = 0;
  // Per subbasin index: it reads its own rain pause. Code 0 is a subbasin like any other, so the
  // listed code itself cannot tell.
  std::vector<char> own(static_cast<std::size_t>(n) + 1, 0);
  long first_code_end = -1;
  const auto set = [&](int j, int code) {
    listedCodes[static_cast<std::size_t>(j)] = code;
    own[static_cast<std::size_t>(j)] = code >= 0 ? 1 : 0;
  };
  for (;;) {
    int c = 0;
    const bool read = std::fscanf(f, "%d", &c) == 1;
    const bool known = read && c >= 0 && c <= cmax && index_of(c) >= 1 && index_of(c) <= n;
    if (!known && first_code_end >= 0) {
      const std::string text = CodeListEndText(f, first_code_end, last_read, cmax, ModuleName, ControlFilePath_);
      if (!text.empty()) {
        *logger << "FATAL: " << text << "[end-entry]";
        throw 10;
      }
    }
    if (!read) SubbasinBlockError("error reading code[" + std::to_string(last_read) + "] for " + ModuleName);
    if (!known) {
      // The help on groups of subbasins does not apply: the code is simply not in the grid.
      *logger << "FATAL: " << MissingSubbasinText(c, Store, ModuleName, f, ControlFilePath_) << "[end-entry]";
      throw 10;
    }
    if (first_code_end < 0) first_code_end = std::ftell(f);
    last_read = c;
    const int ic = index_of(c);
    const int ip = index_of(prev);
    set(ic, c);
    if (ic > ip + 1) {
      if (prev > cfirst || (prev == cfirst && own[1])) {
        for (int j = ip + 1; j < ic; ++j) set(j, -1);
      } else {
        // The list did not start with the first subbasin: its first value belongs to subbasin 1,
        // and every subbasin up to and including c repeats it.
        set(ip, cfirst);
        for (int j = ip + 1; j <= ic; ++j) set(j, -1);
      }
    }
    prev = c;
    if (c == cmax) break;
  }
  SkipLine(f);
  for (int j = 1; j <= n; ++j) {
    const auto jj = static_cast<std::size_t>(j);
    if (own[jj]) {
      const long value_start = std::ftell(f);
      if (!ReadNumber(f, &minRainPause[jj], "minimum rainpause of " + ModuleName) || !std::isfinite(minRainPause[jj])) {
        SubbasinBlockError("error reading RainPause[" + std::to_string(static_cast<int>((*ZoneTable)[jj].zone_code)) +
                           "] for " + ModuleName + " (minimum rainpause)");
      }
      JudgeControlValue(f, value_start, minRainPause[jj], "[SiltingUpModel]", "minimum rain pause", 0, 10);
    } else {
      minRainPause[jj] = j == 1 ? 0.0 : minRainPause[jj - 1];
    }
  }
  SkipLine(f);
}

void siltingupclass::ReadExpressionBlock(std::FILE* f) {
  expressions.clear();
  const std::string keyword = kKeyword;
  std::string line;
  for (;;) {
    const bool got = ReadLine(f, line);
    if (got && line.compare(0, keyword.size(), keyword) == 0) {
      std::string text = line;
      std::string added = line.substr(keyword.size());
      while (text.find('{') == std::string::npos && !std::feof(f) && OnlySpace(added)) {
        if (!ReadLine(f, added)) break;
        text += added;
        line = added;
      }
      if (text.find('{') == std::string::npos) {
        *logger << "FATAL: error looking for opening bracket \"{\" after \"" << kKeyword << "\" in control file \""
                << ControlFilePath_ << "\"[end-entry]";
        throw 400;
      }
      while (text.find('}', text.find('{')) == std::string::npos) {
        if (!ReadLine(f, line)) {
          *logger << "FATAL: error looking for closing bracket \"}\" after \"" << kKeyword << "\" in control file \""
                  << ControlFilePath_ << "\"[end-entry]";
          throw 401;
        }
        text += line;
      }
      const std::size_t open = text.find('{');
      std::string block = text.substr(open + 1, text.find('}', open) - open - 1);
      // Every expression ends with ";"; text after the last one is dropped.
      for (std::size_t semicolon = block.find(';'); semicolon != std::string::npos; semicolon = block.find(';')) {
        std::string expression;
        for (std::size_t k = 0; k < semicolon; ++k)
          if (!IsSpace(block[k])) expression += block[k];
        expressions.push_back(expression);
        block.erase(0, semicolon + 1);
      }
    }
    if (!expressions.empty()) return;
    if (!got || std::feof(f) || line.size() <= 1 || line.find('\n') == std::string::npos) {
      *logger << "FATAL: no SiltingUpExpressios found (at least X, Y and Z must be initialized) in control file \""
              << ControlFilePath_ << "\"[end-entry]";
      throw 402;
    }
  }
}
