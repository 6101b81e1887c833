// The side sections of the unsaturated zone: "[heat_transfer]", "[unsatzon_tuning]" and
// "[permafrost]", and the heat defaults of the soil table.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/diagnostics_log.h"
#include "framework/finite_values.h"
#include "framework/grid_store.h"
#include "framework/text_file_reading.h"
#include "framework/unjudged_numbers.h"
#include "framework/value_range.h"
#include "subsurface/tuning_line.h"
#include "subsurface/unsaturated_zone_model.h"

void unsatzonmodellklasse::CloseControlFileChecked() {
  std::FILE* f = control_file_.release();
  if (f && std::fclose(f) != 0) {
    *logger << "FATAL: control file \"" << ControlFilePath() << "\" cannot be closed"
            << "[end-entry]";
    throw 11;
  }
}

void unsatzonmodellklasse::ReopenControlFile() {
  control_file_.reset(std::fopen(ControlFilePath().c_str(), "r"));
  if (!control_file_) {
    *logger << "FATAL: error opening " << ControlFilePath() << "[end-entry]";
    throw 28;
  }
}

void unsatzonmodellklasse::ReadHeatTransfer() {
  ReopenControlFile();
  if (FindSection("[heat_transfer]", false)) {
    std::FILE* file = ControlFile();
    const long switch_line = std::ftell(file);
    ReadValue(file, "%d", &HeatSwitch, "");
    JudgeControlRow(file, switch_line, HeatSwitch, ValueRangeOf("submodel sections", "switch"), "[heat_transfer]",
                    TimeInterval);
    if (HeatSwitch > 0) {
      int unused = 0;
      ReadJudgedValue(file, &HeatMethod, " method of heat transfer modelling ", "[heat_transfer]", "heat method",
                      TimeInterval);
      ReadJudgedValue(file, &unused, " method of heat transfer modelling ", "[heat_transfer]", "unused value",
                      TimeInterval);
      ReadJudgedValue(file, &unused, " method of heat transfer modelling ", "[heat_transfer]", "unused value",
                      TimeInterval);
      const struct {
        double* value;
        const char* label;
      } values[] = {
          {&dTModLowBoundBase, " dTModLowBoundBase "},
          {&dTModLapseRate, " dTModLapseRate "},
          {&dTModCDrySoil, " dTModCDrySoil "},
          {&dTModRhoDrySoil, " dTModRhoDrySoil "},
          {&dTModLamDrySoil, " dTModLamDrySoil "},
          {&dTModKmin, " dTModKmin "},
          {&dTModLamWat, " dTModLamWat "},
          {&dTModLamIce, " dTModLamIce "},
          {&dTModCWater, " dTModCWater "},
          {&dTModCIce20, " dTModCIce20 "},
          {&dTModCIce0, " dTModCIce0 "},
          {&dTModLatHeat, " dTModLatHeat "},
          {&dTModRhoWater, " dTModRhoWater "},
          {&dTModFactor, " dTModFactor "},
          {&dTModSEForStat, " dTModSEForStat "},
          {&dTModShortestStep, " dTModShortestStep "},
          {&dTModLongestStep, " dTModLongestStep "},
          {&dTModNFactorFreezing, " dTModNFactorFreezing "},
          {&dTModNFactorThawing, " dTModNFactorThawing "},
      };
      // Each by its row: a lower boundary in K or a heat capacity in kJ/(kg K) is named.
      for (const auto& v : values) {
        std::string name = v.label;
        name.erase(0, name.find_first_not_of(' '));
        name.erase(name.find_last_not_of(' ') + 1);
        ReadJudgedValue(file, v.value, v.label, "[heat_transfer]", name, TimeInterval);
      }
      std::string& temperature_file = PointFileNames[kPointTemperature];
      ReadValue(file, "%s", &temperature_file, "Name of the temperature-file in ");
      if (ControlRow > 0) ClaimOutputFile(temperature_file, "heat_transfer", temperature_file, {});
      temperature_file = OutputPath(temperature_file);
      Statistic& thaw = Statistics[kStatThawDepth];
      const long line_start = std::ftell(file);
      if (!ReadWord(file, thaw.FileName, 1200) || std::fscanf(file, "%d", &thaw.StatCode) != 1) {
        ControlFileError("name of the temperstatfiles in ", ModuleName);
      }
      JudgeStatisticsCode(file, line_start, thaw.StatCode);
      SkipRestOfLine(file);
      ReadValue(file, "%s", &SoilTemperatureStackName.FileName, "name of the temper-stacks in ");
      ReadJudgedValue(file, &SoilTemperatureStackName.WriteCode, "Writecode temper in ", "submodel sections",
                      "write code", 0);
      ReadValue(file, "%s", &ThawDepthGridName.FileName, "name of the thawdepth-grid (heat-tr.mod.) in ");
      ReadJudgedValue(file, &ThawDepthGridName.WriteCode, "Writecode thawdepth (heat-tr.mod.) in ", "submodel sections",
                      "write code", 0);
    }
  }
  CloseControlFileChecked();
}

void unsatzonmodellklasse::ReadTuning() {
  ReopenControlFile();
  if (FindSection("[unsatzon_tuning]", false)) {
    std::FILE* file = ControlFile();
    std::string line;
    for (;;) {
      line.clear();
      const long line_start = std::ftell(file);
      int c = 0;
      while ((c = std::fgetc(file)) != EOF && c != '\n') line.push_back(static_cast<char>(c));
      // A last line without a line end ends the section unread.
      if (c == EOF) break;
      // "max_error = 0,00001" would be read as 0.
      RefuseDecimalComma(file, line_start, line, "value in [unsatzon_tuning]");
      if (!ApplyTuningLine(line, max_error, max_iterations)) break;
      RefuseNonFinite(*this, {max_error, max_iterations}, "max_error or max_iterations in [unsatzon_tuning]");
      // The line's value by its row (a line holding both names sets max_error).
      if (line.find("max_error") != std::string::npos) {
        JudgeControlValue(file, line_start, max_error, "[unsatzon_tuning]", "max_error", 0);
      } else if (line.find("max_iterations") != std::string::npos) {
        JudgeControlValue(file, line_start, max_iterations, "[unsatzon_tuning]", "max_iterations", 0);
      }
    }
  }
  CloseControlFileChecked();
}

void unsatzonmodellklasse::ReadPermafrost() {
  if (HeatSwitch != 0) return;
  const int thaw = FindGrid("PermafrostThawDepth", false);
  if (thaw == 0 || FindGrid("SnowFreeDaysGrid", false) == 0 || FindGrid("ThawCoeffPermaFrost", false) == 0) return;
  PermafrostThawDepth = (*Store)[thaw].Data;
  ReopenControlFile();
  FindSection("[permafrost]", true);
  std::FILE* file = ControlFile();
  int unused_int = 0;
  double unused = 0;
  ReadJudgedValue(file, &unused_int, "flow control parameter for permafrost ", "[permafrost]", "method", TimeInterval);
  // Lines 2 and 3 are the snow model's, judged by their rows where it reads them: skipped here.
  for (const char* item : {"permafrost parameter 2 ", "permafrost parameter 3 "}) {
    const long line_start = std::ftell(file);
    ReadValue(file, "%lf", &unused, item);
    UnjudgedNumbers::NoteJudged(file, line_start);
  }
  std::string name;
  if (!ReadWord(file, name, 1200) || std::fscanf(file, "%d", &unused_int) != 1) {
    ControlFileError("permafrost statistics file ", ModuleName);
  }
  SkipRestOfLine(file);
  // The snow model reads the line too, but only the soil uses it: judged here, once.
  ReadJudgedValue(file, &ReducedKsat, "reduced k_sat (in m/s)", "[permafrost]", "reduced k_sat", TimeInterval);
  CloseControlFileChecked();
}

void unsatzonmodellklasse::ApplySoilHeatDefaults() {
  if (!SoilTypes) return;
  SoilTable& table = *SoilTypes;
  for (std::size_t s = 1; s < table.size(); ++s) {
    SoilTypeRecord& soil = table[s];
    const auto set_default = [](std::vector<double>& values, int k, double value) {
      if (static_cast<std::size_t>(k) >= values.size()) values.resize(static_cast<std::size_t>(k) + 1, -1);
      if (values[k] < 0) values[k] = value;
    };
    for (int k = 1; k <= soil.LayerCount; ++k) {
      set_default(soil.DryDensity, k, dTModRhoDrySoil);
      set_default(soil.DryHeatCapacity, k, dTModCDrySoil);
      set_default(soil.DryThermalConduct, k, dTModLamDrySoil);
    }
    if (soil.KMinFrozenSoil < 0) soil.KMinFrozenSoil = dTModKmin;
    for (int k = 1; k <= soil.LayerCount; ++k) soil.MakeFreezingTables(k, dTModFactor);
  }
}
