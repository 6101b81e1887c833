#include "framework/special_output.h"

#include <cctype>
#include <cstdio>
#include <stdexcept>

#include "framework/diagnostics_log.h"
#include "framework/grid_store.h"
#include "framework/special_output_keys.h"
#include "framework/text_file_reading.h"
#include "framework/value_range.h"

namespace {

// Grid of the instance number of every cell, registered by the set-up object.
const char* const kRegionGridName = "MPIRegions";

bool IsBlank(const std::string& line) {
  for (char c : line) {
    if (!std::isspace(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// Reads the next line that is not blank (the preprocessor leaves blank lines where comments stood).
bool ReadNonBlankLine(std::FILE* file, std::string& line) {
  while (ReadLine(file, line)) {
    if (!IsBlank(line)) return true;
  }
  return false;
}

}  // namespace

SpecialOutputClass::SpecialOutputClass(DiagnosticsLog* log, const std::string& module_name,
                                       const std::string& control_file_path, GridStore* store,
                                       OutputRegistry* registry, const GeneralSettings& settings, bool spin_up,
                                       const HruList* hrus, int& out_code, int substeps) try
    : teilmodellklasse(log, module_name, control_file_path, store, registry, settings, spin_up, hrus, 1, false,
                       &out_code, 0),
      SubstepCount(substeps) {
  out_code = 0;
  if (FlowControlParameter == 0) return;
  try {
    *logger << "file " << "teilmod" << ", compiled at " << __DATE__ << ", " << __TIME__ << "[end-entry]";
    if (const int regions = FindGrid(kRegionGridName, false)) region_grid_ = (*Store)[regions].Data;
    ReadSection();
    CloseControlFile();
  } catch (int code) {
    out_code = code;
  } catch (const std::exception& e) {
    *logger << "FATAL: Error in section [special_output]: " << e.what() << " (control file " << ControlFilePath_
            << ")" << "[end-entry]";
    out_code = kOtherFailure;
  } catch (...) {
    out_code = kOtherFailure;
  }
} catch (int) {
  throw;
} catch (...) {
  // A failure of the frame's own set-up that is not an integer code.
  out_code = kOtherFailure;
  throw kOtherFailure;
}

void SpecialOutputClass::ReadSection() {
  std::FILE* file = ControlFile();
  std::string line;
  if (!ReadNonBlankLine(file, line) || line.find("numfiles") == std::string::npos) {
    throw std::out_of_range("the line after the time interval must give \"numfiles\"");
  }
  const int count = ReadKeyInt(line, "numfiles");
  if (count < 0) throw std::invalid_argument("\"numfiles\" is negative");
  JudgeValueAt("[special_output], numfiles", count, ValueRangeOf("[special_output]", "numfiles"), 0);
  for (int block = 1; block <= count; ++block) {
    const std::string text = ReadBlock(file, block);
    try {
      files_.push_back(std::make_unique<SpecialOutputFile>(*this, text, SubstepCount));
    } catch (const std::exception& e) {
      throw std::runtime_error("file block " + std::to_string(block) + ": " + e.what());
    }
    numfiles = block;
  }
}

std::string SpecialOutputClass::ReadBlock(std::FILE* file, int block) {
  std::string line;
  if (!ReadNonBlankLine(file, line)) {
    throw std::out_of_range("the control file ends before file block " + std::to_string(block));
  }
  // The opening line holds the "{" and is not counted. Every further line with a "{" opens a level
  // and every line with a "}" closes one (a line with both does neither); the block ends when its
  // text holds a "}" and every level is closed.
  std::string text = line + "\n";
  int level = 1;
  while (text.find('}') == std::string::npos || level > 0) {
    if (!ReadLine(file, line)) {
      throw std::out_of_range("the control file ends inside file block " + std::to_string(block));
    }
    text += line + "\n";
    const bool opens = line.find('{') != std::string::npos;
    const bool closes = line.find('}') != std::string::npos;
    if (opens && !closes) ++level;
    if (closes && !opens) --level;
  }
  return text;
}

void SpecialOutputClass::WriteStep(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year,
                                   int flag, int k) {
  for (const auto& file : files_) file->WriteStep(hour, day, month, year, flag, k);
}

void SpecialOutputClass::Flush() {
  for (const auto& file : files_) {
    if (file->RowsUsed() > 0) file->WriteRows();
  }
}

void SpecialOutputClass::Release() {
  files_.clear();
  numfiles = 0;
  teilmodellklasse::Release();
}
