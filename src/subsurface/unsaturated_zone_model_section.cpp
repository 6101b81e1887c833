// The section "[unsatzon_model]": its positional items after the two of the submodel frame, the
// control point checks and the per-subbasin parameter block.
#include <cmath>
#include <cstdio>
#include <string>

#include "framework/diagnostics_log.h"
#include "framework/input_places.h"
#include "framework/text_file_reading.h"
#include "framework/value_range.h"
#include "setup/soil_value_ranges.h"
#include "subsurface/subbasin_parameters.h"
#include "subsurface/unsaturated_zone_model.h"

namespace {

// Statistics tables of items 10 to 25, in their order, with the labels of their lines.
constexpr struct {
  unsatzonmodellklasse::StatTable table;
  const char* label;
} kStatisticsItems[] = {
    {unsatzonmodellklasse::kStatQDRAIN, "name of the QDRAINstatfiles in "},
    {unsatzonmodellklasse::kStatGWSTAND, "name of the GWSTANDstatfiles in "},
    {unsatzonmodellklasse::kStatGWN, "name of the GWNstatfiles in "},
    {unsatzonmodellklasse::kStatSB1, "name of the SB_1_statfiles in "},
    {unsatzonmodellklasse::kStatSB2, "name of the SB_2_statfiles in "},
    {unsatzonmodellklasse::kStatROOT, "name of the ROOTstatfiles in "},
    {unsatzonmodellklasse::kStatINFEX, "name of the INFEXstatfiles in "},
    {unsatzonmodellklasse::kStatPOND, "name of the PONDstatfiles in "},
    {unsatzonmodellklasse::kStatQD, "name of the QDstatfiles in "},
    {unsatzonmodellklasse::kStatQI, "name of the QIstatfiles in "},
    {unsatzonmodellklasse::kStatQB, "name of the QBstatfiles in "},
    {unsatzonmodellklasse::kStatQg, "name of the Qgstatfiles in "},
    {unsatzonmodellklasse::kStatGWIN, "name of the GWINstatfiles in "},
    {unsatzonmodellklasse::kStatGWEX, "name of the GWEXstatfiles in "},
    {unsatzonmodellklasse::kStatMACRO, "name of the MACROstatfiles in "},
    {unsatzonmodellklasse::kStatINFILT, "name of the INFILTstatfiles in "},
};

// Labels of the 24 output name and write code lines (items 26 to 73), in the order of OutputGrid.
constexpr struct {
  const char* name_label;
  const char* code_label;
} kOutputItems[unsatzonmodellklasse::kOutputGridCount] = {
    {"name of the SB05-Grids in ", "Writegrid SB05-Grid in   "},
    {"name of the SB1_-Grids in ", "Writegrid SB1_-Grid in   "},
    {"name of the WURZ-Grids in ", "Writegrid WURZ-Grid in   "},
    {"name of the Theta_stacks in ", "Writecode Theta in "},
    {"name of the hh-stacks in ", "Writecode hh in "},
    {"name of the hgeo-stacks in ", "Writecode hgeo  in "},
    {"name of the q_unten-stacks in ", "Writecode qunten in "},
    {"name of the GWSTAND-Grids in ", "Writegrid GWSTAND-Grid in   "},
    {"name of the GWtheta-Grids in ", "Writegrid GWtheta-Grid in   "},
    {"name of the GWN-Grids in ", "Writegrid GWN-Grid in   "},
    {"name of the GWLEVEL-Grids in ", "Writegrid GWLEVEL-Grid in   "},
    {"name of the QDRAIN-Grids in ", "Writegrid QDRAIN-Grid in   "},
    {"name of the saturation grid in ", "Writegrid Satt-Merker in "},
    {"name of the infiltration excess grid in ", "Writegrid INFEX in "},
    {"name of the QD-Grids in ", "Writegrid QD-Grid in   "},
    {"name of the QI-Grids in ", "Writegrid QI-Grid in   "},
    {"name of the DELTAGW-Grids in ", "Writegrid DELTAGW-Grid in   "},
    {"name of the GWIN-Grids in ", "Writegrid GWIN-Grid in   "},
    {"name of the GWEX-Grids in ", "Writegrid GWEX-Grid in   "},
    {"name of the POND-Grids in ", "Writegrid POND-Grid in   "},
    {"name of the GWN-Uprise-Grids in ", "Writegrid GWN-Uprise-Grid in   "},
    {"name of the GWN-PERCOL-Grids in ", "Writegrid GWN-PERCOL-Grid in   "},
    {"name of MACROPORE-Infiltration-Grids for ", "Writegrid MACROPORE-Infiltration-Grid in   "},
    {"name of the IRRIG-Grids in ", "Writegrid IRRIG-Grid in   "},
};

// Point files of items 75 to 80, in their order.
constexpr struct {
  unsatzonmodellklasse::PointFile file;
  const char* label;
} kPointItems[] = {
    {unsatzonmodellklasse::kPointQBottom, "Name of the Qbottom-file in "},
    {unsatzonmodellklasse::kPointTheta, "Name of the Theta-file in "},
    {unsatzonmodellklasse::kPointHHyd, "Name of the hhyd-file in "},
    {unsatzonmodellklasse::kPointOtherData, "Name of the Otherdata file in "},
    {unsatzonmodellklasse::kPointEtr, "Name of the etr-detail file in "},
    {unsatzonmodellklasse::kPointInterflow, "Name of the interflow file in "},
};

constexpr std::size_t kNameLength = 1200;  // characters kept of a file name

}  // namespace

void unsatzonmodellklasse::RequireClayKsat(std::FILE* file, long line_start) {
  const std::string refused = KsatOutOfRange("the k_sat of the clay layer", ClayKsat, kGravelKsat_ms);
  if (refused.empty()) return;
  const long after = std::ftell(file);
  std::fseek(file, line_start, SEEK_SET);
  const std::string place = ControlFilePlace(file, ControlFilePath());
  std::fseek(file, after, SEEK_SET);
  *logger << "FATAL: error in control file, [unsatzon_model]: " << refused << " (" << place << ")"
          << "[end-entry]";
  throw 17;
}

void unsatzonmodellklasse::ReadSection(std::FILE* file) {
  ReadJudgedValue(file, &SoilMethod, " methode of ", "submodel sections", "method", 0);
  ReadJudgedValue(file, &SurfaceWaterInteraction, " surface water interaction parameter of ", "submodel sections",
                  "switch", 0);
  ReadJudgedValue(file, &PondSwitch, " pond parameter of ", "submodel sections", "switch", 0);
  ReadJudgedValue(file, &DrainageSwitch, " drainage parameter of ", "submodel sections", "switch", 0);
  ReadJudgedValue(file, &ClaySwitch, " clay parameter ", "submodel sections", "switch", 0);
  const long clay_ksat_line = std::ftell(file);
  ReadValue(file, "%lf", &ClayKsat, " k_sat. for clay  ");
  if (ClaySwitch == 1) RequireClayKsat(file, clay_ksat_line);
  JudgeControlValue(file, clay_ksat_line, ClayKsat, ClaySwitch == 1 ? "[unsatzon_model]" : "submodel sections",
                    ClaySwitch == 1 ? "k_sat of the clay layer" : "value of a part that is off", 0);
  // Its bound against the soil's layers is checked at a cold start (ComputeColdStart).
  ReadJudgedValue(file, &IniGwLevel, " ini_gw_level  ", "[unsatzon_model]", "ini_gw_level", 0);

  // A name and a statistics code on one line.
  const auto read_name_and_code = [&](std::string& name, int& code, const std::string& label) {
    const long line_start = std::ftell(file);
    if (!ReadWord(file, name, kNameLength) || std::fscanf(file, "%d", &code) != 1) ControlFileError(label, ModuleName);
    JudgeStatisticsCode(file, line_start, code);
    SkipRestOfLine(file);
  };
  for (const auto& item : kStatisticsItems) {
    Statistic& s = Statistics[item.table];
    read_name_and_code(s.FileName, s.StatCode, item.label);
  }
  for (int g = 0; g < kOutputGridCount; ++g) {
    ReadValue(file, "%s", &OutputNames[g].FileName, kOutputItems[g].name_label);
    ReadJudgedValue(file, &OutputNames[g].WriteCode, kOutputItems[g].code_label, "submodel sections", "write code", 0);
  }
  const long control_line = std::ftell(file);
  ReadValuePair(file, "%d%d", &ControlRow, &ControlColumn, "control_row/column for control point in ");
  JudgeControlValue(file, control_line, ControlRow, "[unsatzon_model]", "control point", 0);
  JudgeControlValue(file, control_line, ControlColumn, "[unsatzon_model]", "control point", 0);
  for (const auto& item : kPointItems) {
    std::string& name = PointFileNames[item.file];
    ReadValue(file, "%s", &name, item.label);
    // Written only for a control point (row above 0).
    if (ControlRow > 0) ClaimOutputFile(name);
    name = OutputPath(name);
  }
  CheckControlPoint();

  ReadSubbasinBlock(file);
  ReadJudgedValue(file, &ReadMode, "read control parameter for storage grids for ", "submodel sections", "read switch",
                  0);
  std::string storage_name;
  ReadValue(file, "%s", &storage_name, "name of the storage content file ");
  StorageFileName = storage_name + "_" + std::to_string(InstanceNumber);
  // Written at the end of the run: refused now rather than after the whole run.
  RefuseOutputName(StorageFileName);
  // One file of every component's state: all of them write it as one output.
  ClaimOutputFile(storage_name, ModuleName, StorageFileName, "storage content file");
  if (SoilMethod == 3) {
    ReadValue(file, "%lf", &MinDynamicStep, "minimum dynamic time step in secounds ");
    Statistic& s = Statistics[kStatSUBSTEPS];
    read_name_and_code(s.FileName, s.StatCode, "name of the SUBSTEPSstatfiles in ");
    ReadValue(file, "%s", &SubstepsGridName.FileName, "name of SUBSTEPS-Grids for ");
    ReadJudgedValue(file, &SubstepsGridName.WriteCode, "Writegrid SUBSTEPS-Grid in   ", "submodel sections",
                    "write code", 0);
  }
}

void unsatzonmodellklasse::CheckControlPoint() {
  if (ControlRow < 0 || ControlRow > nrows) {
    *logger << "FATAL: in modul " << ModuleName << ":\n"
            << "row index (" << ControlRow << ") for output-cell must be between " << 1 << " and " << nrows
            << " (Input as row col) or 0 0 "
            << "[end-entry]";
    throw kBadControlRow;
  }
  if (ControlColumn < 0 || ControlColumn > ncols) {
    *logger << "FATAL: in modul " << ModuleName << ":\n"
            << "column index (" << ControlColumn << ") for output-cell must be between " << 1 << " and " << ncols
            << " (Input as row col) "
            << "[end-entry]";
    throw kBadControlColumn;
  }
  if (SoilMethod != 2 && SoilMethod != 3) {
    *logger << "FATAL: in modul " << ModuleName << ":\n"
            << "invalid method (" << SoilMethod << ")\n"
            << "possible values are:\n 2 for Finite Differences with fixed timestep\n 3 for Finite Differences with "
               "dynamically calculated timestep\n"
            << "[end-entry]";
    throw kBadMethod;
  }
}

void unsatzonmodellklasse::ReadSubbasinBlock(std::FILE* file) {
  const int n = Subbasins.count;
  const std::string where = " for " + ModuleName + kSubbasinBlockHelp;
  // text ends with what names the module; the help text follows.
  const auto block_error = [&](const std::string& text) {
    *logger << "FATAL: \n-----------------error------------\n" << text << kSubbasinBlockHelp << "[end-entry]";
    throw kBadSubbasinBlock;
  };

  // 1. The codes line: codes up to the largest zone code, line breaks allowed.
  // Code 0 is a subbasin like any other.
  std::vector<int> listed;
  int last = 0;
  long first_code_end = -1;
  do {
    int code = 0;
    const bool read = std::fscanf(file, "%d", &code) == 1;
    const bool in_grid = read && code >= 0 && code <= Subbasins.max_code &&
                         static_cast<std::size_t>(code) < Subbasins.code_map.size() && Subbasins.code_map[code] > 0;
    if (!in_grid && first_code_end >= 0) {
      const std::string text =
          CodeListEndText(file, first_code_end, last, Subbasins.max_code, ModuleName, ControlFilePath());
      if (!text.empty()) {
        *logger << "FATAL: " << text << "[end-entry]";
        throw kBadSubbasinBlock;
      }
    }
    if (!read) block_error("error reading code[" + std::to_string(last) + "] for " + ModuleName);
    if (first_code_end < 0 && in_grid) first_code_end = std::ftell(file);
    if (!in_grid) {
      // The help on groups of subbasins does not apply: the code is simply not in the grid.
      *logger << "FATAL: " << MissingSubbasinText(code, Store, ModuleName, file, ControlFilePath()) << "[end-entry]";
      throw kBadSubbasinBlock;
    }
    listed.push_back(code);
    last = code;
  } while (last != Subbasins.max_code);
  SkipRestOfLine(file);

  // 2. Marks: the zone code of a listed index, kCopyMark for an index taking its predecessor's values.
  std::vector<int> zone_codes(static_cast<std::size_t>(n) + 1, 0);
  for (int i = 1; i <= n; ++i) zone_codes[i] = static_cast<int>(Subbasins.zones[i].zone_code);
  const std::vector<int> marks = MarkListedSubbasins(zone_codes, listed, Subbasins.code_map);

  // 3. and 4. Six parameter lines, converted while read.
  struct Line {
    const char* name;
    const char* row;  // its row in the table of units and ranges
    std::vector<double>* values;
    double (*convert)(double);
    const char* help_end;
  };
  const auto as_read = [](double v) { return v; };
  const Line lines[] = {
      {"kelsqd[", "kelsqd", &kelsqd, &StorageConstantMinutes, ""},
      {"kelsqi[", "kelsqi", &kelsqi, &StorageConstantMinutes, ""},
      {"channel network density[", "channel network density", &ChannelDensity, +as_read, ""},
      {"kelsqlat[", "kelsqlat", &kelsqlat, &RecessionReciprocal, ""},
      {"QB-Red.Faktor[", "QB-Red.Faktor", &QBRedFactor, +as_read, "\n"},
      {"SnowRunoff_fraction[", "SnowRunoff_fraction", &SnowRunoffFraction, +as_read, ""},
  };
  for (const Line& line : lines) {
    std::vector<double>& values = *line.values;
    const long line_start = std::ftell(file);
    // One WARNING for a line of unusual values (the subbasins often share one); a value no basin
    // holds stops the run wherever it stands.
    const ValueRange& row = ValueRangeOf("[unsatzon_model]", line.row);
    bool warned = false;
    values.assign(static_cast<std::size_t>(n) + 1, 0.0);
    for (int i = 1; i <= n; ++i) {
      if (marks[i] == kCopyMark) {
        values[i] = values[i - 1];
        continue;
      }
      double v = 0;
      if (std::fscanf(file, "%lf", &v) != 1) {
        *logger << "FATAL: \n-----------------error------------\nerror reading " << line.name << marks[i] << "]"
                << where << line.help_end << "[end-entry]";
        throw kBadSubbasinBlock;
      }
      if (!std::isfinite(v)) {
        *logger << "FATAL: \n-----------------error------------\nerror reading " << line.name << marks[i] << "]"
                << " in " << ControlFilePath() << ": " << v << " is no finite number" << where << "[end-entry]";
        throw kBadSubbasinBlock;
      }
      if (line.values == &kelsqlat && v == 0) {
        // 1/0 would make the baseflow recession exp(0 * inf), NaN.
        *logger << "FATAL: \n-----------------error------------\nerror reading " << line.name << marks[i]
                << "]: a recession constant of 0 has no reciprocal" << where << "[end-entry]";
        throw kBadSubbasinBlock;
      }
      const RangeLevel level = JudgeValue(row, v, TimeInterval).level;
      if (level == RangeLevel::kImpossible || (level == RangeLevel::kUnusual && !warned)) {
        JudgeControlValue(file, line_start, v, "[unsatzon_model]", line.row, TimeInterval);
        warned = true;
      }
      values[i] = line.convert(v);
    }
    SkipRestOfLine(file);
  }

  // 5. The codes of every subbasin index.
  SubbasinCode.assign(static_cast<std::size_t>(n) + 1, 0.0);
  for (int i = 1; i <= n; ++i) SubbasinCode[i] = Subbasins.zones[i].zone_code;
}
