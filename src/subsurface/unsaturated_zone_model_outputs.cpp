// Outputs made at set-up: the statistics tables per subbasin, the point files of the control cell
// with their header lines, the glacier records, and the soil water at the start of the run in the
// run log.
#include <algorithm>
#include <cstdio>
#include <span>
#include <string>

#include "framework/diagnostics_log.h"
#include "framework/grid_store.h"
#include "framework/link_safe_file.h"
#include "framework/model_object.h"
#include "framework/output_registry.h"
#include "framework/row_bounds.h"
#include "subsurface/unsaturated_zone_model.h"

namespace {

constexpr const char* kGlacierizedCells = "GlacierizedCells";
constexpr const char* kGlacierizedCellsOld = "GlacierizedCellsOld";
constexpr const char* kGlacierMassBalance = "GlacierMassBalance";
constexpr const char* kIceFirn = "ice_firn";

// Header line of a point file with one column per layer first..last: the title with the control
// cell, then "[k]" for every layer, without a tab between title and the first layer.
std::string LayerHeader(const char* title, int row, int column, int first, int last) {
  std::string text =
      "YY\tMM\tDD\tHH\t" + std::string(title) + "[" + std::to_string(row) + "][" + std::to_string(column) + "]";
  if (std::string(title) == "etr") text += "(etr[0] is evaporation from first layer)";
  // Tabs between the columns only, as on the data lines: a tab at the end would make an empty column.
  for (int k = first; k <= last; ++k) text += (k == first ? "[" : "\t[") + std::to_string(k) + "]";
  return text + "\n";
}

}  // namespace

// The glacier-resizing table of an SB_2 table named a.b is a_immo.b; a name without a '.' in its
// file-name part gets "_immo" at its end.
std::string ImmobilisedTableName(const std::string& sb2_name) {
  const std::size_t slash = sb2_name.find_last_of('/');
  const std::size_t dot = sb2_name.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return sb2_name + "_immo";
  return sb2_name.substr(0, dot) + "_immo" + sb2_name.substr(dot);
}

void unsatzonmodellklasse::MakeStatistics(StatTable t, const char* title, int precision) {
  Statistic& s = Statistics[t];
  s.Zones = Subbasins.zones;
  for (ZoneRecord& z : s.Zones) z.area_sum = z.cell_count = z.weight_sum = 0;
  if (s.StatCode > 1000) ClaimOutputFile(s.FileName);
  int code = 0;
  s.Table = std::make_unique<zonalstatistic>(code, logger, RelCellArea, nrows, ncols, std::span<ZoneRecord>(s.Zones),
                                             Subbasins.count, s.StatCode, precision, s.FileName, DefaultOutputDirectory,
                                             OutputList);
  if (code != 0) throw code;
  s.Table->WriteHeader(title, ModuleName, Registry, RegistryCapacity);
}

void unsatzonmodellklasse::MakeEarlyStatistics() {
  MakeStatistics(kStatGWSTAND, "groundwater level [m below surface] (GWSTAND)", 5);
  MakeStatistics(kStatGWN, "groundwater recharge per zone [mm] (GWN)", 5);
  MakeStatistics(kStatSB1, "rel. soil moisture 0..root depth per zone ", 5);
  MakeStatistics(kStatSB2, "abs. soil moisture 0..profile depth per zone ", 5);
  MakeStatistics(kStatROOT, "root depth [mm per zone] ", 5);
  MakeStatistics(kStatINFEX, "Infiltration excess [mm per zone]  ", 5);
  MakeStatistics(kStatQD, "direct discharge [mm per Zone] (QD)", 6);
  MakeStatistics(kStatQI, "Interflow [mm per zone]", 6);
  MakeStatistics(kStatQB, "base flow [mm per Zone]", 6);
  MakeStatistics(kStatQg, "total runoff [mm per zone] (sum of QB, QI und QD)", 6);
  MakeStatistics(kStatMACRO, "macropore_infiltration_per_zone_[mm] ", 6);
  MakeStatistics(kStatINFILT, "total_infiltration_per_zone_[mm] ", 6);
  if (SoilMethod == 3) MakeStatistics(kStatSUBSTEPS, "Number_of_Substeps_per_Time_Step[-] ", 6);
  // Only with the heat model on: a negative switch read no file name for it.
  if (HeatSwitch > 0) MakeStatistics(kStatThawDepth, "soil thaw depth [m] ", 5);
}

void unsatzonmodellklasse::MakeLateStatistics() {
  if (DrainageSwitch == 1) MakeStatistics(kStatQDRAIN, "drainage discharge [mm per zone] (QDRAIN)", 5);
  if (PondSwitch == 1) MakeStatistics(kStatPOND, "ponding water storage content [mm per zone]  ", 5);
}

void unsatzonmodellklasse::WarnOfGridsNeverMade(bool river_exchange_known) {
  if (ProcessNumber != 0) return;
  const std::string exchange_why =
      "the river exchange grids exist only with the groundwater model on, and [groundwater_flow] is off (flow "
      "control parameter 0)" +
      std::string(SurfaceWaterInteraction == 0 ? "; with the surface water interaction off (0 in [unsatzon_model]) no "
                                                 "water is exchanged with the rivers either"
                                               : "");
  const struct {
    OutputGrid grid;
    const char* what;
    bool never_made;
    std::string why;
  } grids[] = {
      {kOutPOND, "ponding water", !river_exchange_known && PondSwitch != 1,
       "ponding is off (ponding switch " + std::to_string(PondSwitch) + " in [unsatzon_model])"},
      {kOutQDRAIN, "tile drainage", !river_exchange_known && DrainageSwitch != 1,
       "tile drainage is off (drainage switch " + std::to_string(DrainageSwitch) + " in [unsatzon_model])"},
      {kOutIRRIG, "irrigation", !river_exchange_known && !HasIrrigationRules(),
       "the run has no irrigation rules ([irrigation] off or no [irrigation_table])"},
      {kOutGWIN, "re-infiltration from rivers (GWIN)", river_exchange_known && GroundwaterSwitch == 0, exchange_why},
      {kOutGWEX, "exfiltration into rivers (GWEX)", river_exchange_known && GroundwaterSwitch == 0, exchange_why},
  };
  for (const auto& g : grids) {
    const OutputName& out = OutputNames[g.grid];
    if (!g.never_made || out.WriteCode == 0) continue;
    *logger << "WARNING: [unsatzon_model] asks for the " << g.what << " grid " << out.FileName << " with write code "
            << out.WriteCode << ", but this run never makes it: " << g.why << ". Nothing is written for it."
            << "[end-entry]";
  }
}

bool unsatzonmodellklasse::ControlCellInInstance() const {
  if (ControlRow <= 0) return false;
  return !MPIRegions || (*MPIRegions)[ControlRow][ControlColumn] == InstanceNumber;
}

void unsatzonmodellklasse::MakePointFiles() {
  if (!ControlCellInInstance()) return;
  const int r = ControlRow;
  const int c = ControlColumn;
  const int l = LayerCount;
  std::string other =
      "YY\tMM\tDD\tHH\totherdata[" + std::to_string(r) + "][" + std::to_string(c) +
      "]QD\tQI\tDELTAGW/QB\tQINF\tGWIN\tGWEX\tGWN\tUPRISE\tPERCOL\tMACR\tQDRAIN\tACT_POND\tINFEX\tGWST\t"
      "GWLEVEL\tROOT\tAlbedo\tRSE";
  for (int k = 1; k <= LanduseLayers; ++k) {
    const std::string n = std::to_string(k);
    other += "\tLAI_" + n + "\tVCF_" + n + "\tRSC_" + n + "\tRSI_" + n + "\tROOT_" + n + "\tZ0_" + n;
  }
  other += "\n";

  const struct {
    PointFile file;
    std::string header;
    int values;
    const char* what;  // of the message when the file cannot be created
  } files[] = {
      {kPointHHyd, LayerHeader("hhyd", r, c, 1, l), l + 1, "hydraulic head (single point)"},
      {kPointOtherData, other, 6 * LanduseLayers + 19, "other detail data (single point)"},
      {kPointTheta, LayerHeader("theta", r, c, 1, l), l + 1, "soil theta (single point)"},
      {kPointQBottom, LayerHeader("q_bottom", r, c, 1, l), l + 1, "percolation at the layer bottoms (single point)"},
      {kPointEtr, LayerHeader("etr", r, c, 0, l), l + 1, "transpiration/evaporation per layer (single point)"},
      {kPointInterflow, LayerHeader("interflow_per_layer", r, c, 1, l), l + 1, "interflow (single point)"},
      {kPointTemperature, LayerHeader("temper", r, c, 1, l), l + 1, "soil temperatures (single point details)"},
  };
  for (const auto& f : files) {
    if (f.file == kPointTemperature && HeatSwitch <= 0) continue;
    const std::string& name = PointFileNames[f.file];
    PointBuffers[f.file].Allocate(name, f.values);
    const std::string what = f.what;
    const auto fail = [this, name, what](const std::string& reason) {
      *logger << "FATAL: error opening file for " << what << " \n-> check disk space or user rights"
              << ": " << name << ": " << reason << "[end-entry]";
      throw kPointFileError;
    };
    // Emptied with its header only once the run's set-up has succeeded.
    if (Registry) {
      Registry->CreateHeaderFile(name, f.header, fail);
    } else {
      OutputRegistry().CreateHeaderFile(name, f.header, fail);
    }
  }
}

void unsatzonmodellklasse::MakeGlacierRecords() {
  const int ice = FindGrid(kIceFirn, false);
  const int balance = FindGrid(kGlacierMassBalance, false);
  if (ice == 0 && balance == 0) return;
  const int cells = FindGrid(kGlacierizedCells, false);
  if (cells != 0 && balance != 0) {
    GlacierFraction = (*Store)[cells].Data;
    GlacierFractionOld = (*Store)[GridIndex(kGlacierizedCellsOld)].Data;
  } else {
    GlacierFraction = (*Store)[GridIndex(kIceFirn)].Data;
  }

  GlacierRecords.assign(static_cast<std::size_t>(Subbasins.count) + 1, GlacierRecord{});
  if (InstanceNumber == 0 && GlacierFraction && Subbasins.grid) {
    for (long row = 1; row <= nrows; ++row) {
      for (long col = 1; col <= ncols; ++col) {
        const double zone = (*Subbasins.grid)[row][col];
        if (zone == nodata) continue;
        const int code = static_cast<int>(zone);
        if (code < 0 || static_cast<std::size_t>(code) >= Subbasins.code_map.size()) continue;
        GlacierRecord& record = GlacierRecords[static_cast<std::size_t>(Subbasins.code_map[code])];
        const double g = (*GlacierFraction)[row][col];
        if (g > 0) {
          record.HasGlacier = true;
          record.FractionSum += g;
          record.SoilCount += 1 - g;
        } else {
          record.SoilCount += 1;
        }
      }
    }
  }

  if (GlacierFractionOld) {
    Statistic& immo = Statistics[kStatGlacierResizing];
    immo.FileName = ImmobilisedTableName(Statistics[kStatSB2].FileName);
    immo.StatCode = Statistics[kStatSB2].StatCode;
    MakeStatistics(kStatGlacierResizing,
                   "immobilised or mobilised soil water by glacier resizing 0..profile depth per zone ", 5);
  }
}

double unsatzonmodellklasse::ColumnWater(long row, long column, bool saturated) const {
  const SoilTypeRecord* soil = SoilOf(row, column);
  if (!soil) return 0;
  double water_m = 0;
  for (int k = 1; k <= LayerCount; ++k) {
    const double d = k < static_cast<int>(soil->thickness.size()) ? soil->thickness[k] : 0.0;
    const double theta =
        saturated ? (k < static_cast<int>(soil->theta_sat.size()) ? soil->theta_sat[k] : 0.0) : Theta[row][column][k];
    water_m += theta * d;
  }
  return water_m;
}

void unsatzonmodellklasse::ReportStartOfRun() {
  const std::string log_name = "modell_" + std::to_string(InstanceNumber) + ".log";
  if (ControlCellInInstance()) {
    if (FilePtr log(LinkSafeFile::OpenStream(log_name, "a+")); log) {
      std::fprintf(log.get(), "soil water content (for control point r=%d c=%d) at model-start: %lf mm\n", ControlRow,
                   ControlColumn, 1000 * ColumnWater(ControlRow, ControlColumn, false));
    }
  }
  if (InstanceNumber != 0 || !Subbasins.grid) return;

  double a = 0, b = 0, weight_a = 0, weight_b = 0;
  for (long row = 1; row <= nrows; ++row) {
    const long first = Bounds ? std::max(Bounds->First(row), 1) : 1;
    const long last = Bounds ? Bounds->Last(row) : ncols;
    for (long col = first; col <= last; ++col) {
      if (!((*Subbasins.grid)[row][col] > 0)) continue;
      if (MPIRegions && (*MPIRegions)[row][col] != InstanceNumber) continue;
      const double g = GlacierFraction ? std::clamp((*GlacierFraction)[row][col], 0.0, 1.0) : 0.0;
      const double u = 1 - g;
      a += ColumnWater(row, col, false) * u;
      b += ColumnWater(row, col, true) * g;
      if (RelCellArea) {
        const double w = (*RelCellArea)[row][col];
        weight_a += w * u + g;
        weight_b += w * g + u;
      } else {
        weight_a += 1;
        weight_b += 1;
      }
    }
  }
  // No cell counted: the means are 0.
  const double mean_a = weight_a != 0 ? a / weight_a : 0;
  const double mean_b = weight_b != 0 ? b / weight_b : 0;
  if (FilePtr log(LinkSafeFile::OpenStream(log_name, "a+")); log) {
    std::fprintf(log.get(), "mean soil water content for all cells at model-start: %lf m^3/m^2\n", mean_a + mean_b);
    std::fprintf(log.get(),
                 "mean soil water content for unglacierized or only partly unglacierized cells at model-start: %lf "
                 "m^3/m^2\n",
                 mean_a);
    std::fprintf(log.get(),
                 "mean soil water content for partly or completely glacierized cells at model-start: %lf m^3/m^2\n",
                 mean_b);
  }
}
