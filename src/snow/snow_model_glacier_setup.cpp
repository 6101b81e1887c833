// Glacier part of the snow model at set-up: the section [ice_firn], the checks of the glacier
// grids, the glacier tables, the subbasin glacier shares, the glacier grids with their initial
// state, and the glacier list of the dynamic glaciers.
#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <utility>

#include "framework/diagnostics_log.h"
#include "framework/finite_values.h"
#include "framework/grid_store.h"
#include "framework/row_bounds.h"
#include "framework/text_file_reading.h"
#include "snow/snow_model.h"

namespace {

constexpr const char* kIceFirn = "ice_firn";
constexpr const char* kGlacierizedCells = "GlacierizedCells";
constexpr const char* kGlacierCodes = "GlacierCodes";
constexpr const char* kDebris = "debris_on_glaciers";

// Name of the table of snow melt on static glaciers beside the total glacier melt table a.b:
// a_qsgl_.b. A name without a '.' gets "_qsgl_" appended.
std::string SnowOnGlacierTableName(const std::string& total) {
  const std::size_t dot = total.rfind('.');
  if (dot == std::string::npos) return total + "_qsgl_";
  return total.substr(0, dot) + "_qsgl_" + total.substr(dot);
}

}  // namespace

void schneemodellklasse::ReadIceFirnSection() {
  std::FILE* file = OpenControlFile();
  FindSection("[ice_firn]", true);
  ReadJudgedValue(file, &GlacierMethod, "Glacier-Method for ", "[ice_firn]", "method", TimeInterval);
  if (GlacierMethod != 1 && GlacierMethod != 2 && GlacierMethod != 11 && GlacierMethod != 12 && GlacierMethod != 13) {
    *logger << "FATAL: \n-----------Fatal Error:----------\nMethod for glacier melt must be 1(resp 11 for dynamic "
               "model; t-index)\n or 2 (resp. 12 for dynamic model; t-index with correction by radiation) or 13 "
               "(dynamic glaciers with T-Index for ice and firn and the melt method used for snow as in the snow "
               "model)"
            << "[end-entry]";
    throw kBadGlacierSetUp;
  }
  debris_ = BoundIfPresent(kDebris);
  if (GlacierMethod <= 2) {
    glacier_fraction_ = (*Store)[GridIndex(kIceFirn)].Data;
  } else {
    const int fraction_index = GridIndex(kGlacierizedCells);
    glacier_fraction_ = (*Store)[fraction_index].Data;
    const int codes_index = GridIndex(kGlacierCodes);
    glacier_codes_ = (*Store)[codes_index].Data;
    // The glacier updates change both grids: written at the end, they are what a continued run
    // starts its glaciers from, so text keeps every digit of the fractions.
    MarkAsState(fraction_index);
    MarkAsState(codes_index);
    CheckStateEntry(fraction_index, StateRange::kNotNegative, "glacierized fraction of the cells");
    CheckStateEntry(codes_index, StateRange::kFinite, "glacier codes");
    const long last = std::min<long>(nrows, std::min(glacier_fraction_->LastRow(), glacier_codes_->LastRow()));
    bool glacierized = false;
    bool coded = false;
    for (long i = 1; i <= last; ++i) {
      for (long j = Bounds->First(i); j <= Bounds->Last(i); ++j) {
        const double f = (*glacier_fraction_)[i][j];
        const double k = (*glacier_codes_)[i][j];
        if (f > 0) {
          glacierized = true;
          if (k == nodata) {
            *logger << "FATAL: \n-----------Fatal Error:----------\nThere is a cell in the GlacierizedCells-grid "
                       "having no valid value in \n"
                    << kGlacierCodes << " (must be an integer ID for each separate glacier) at row " << i
                    << " and col " << j << "[end-entry]";
            throw kBadGlacierSetUp;
          }
        }
        if (IsSoilDomain(i, j) && k > 0) coded = true;
      }
    }
    if (!glacierized) {
      *logger << "FATAL: \n-----------Fatal Error:----------\nThere are no glacierized cells in GlacierizedCells-grid "
                 "(all nodata or equal to 0)!"
              << "[end-entry]";
      throw kBadGlacierSetUp;
    }
    if (!coded) {
      *logger << "FATAL: \n----------- Fatal Error: ----------\nThe " << kGlacierCodes << " grid ("
              << (*Store)[codes_index].FileName.value_or("") << ")contains nodata values only. \n"
              << "Dynamic glacier modelling will not be possible without \n"
              << "distinct glacier codes for each glacier" << "[end-entry]";
      throw kBadGlacierSetUp;
    }
  }

  const auto grid = [&](GridRole role, const char* name_label, const char* code_label) {
    ReadGridLine(file, role, name_label, code_label);
  };
  const auto table = [&](TableRole role, const char* label) { ReadTableLine(file, role, label); };
  // Each value by its row: the melt factors are per day in every run, as those of the snow (a
  // factor in m or per hour is named), the storage constants in steps.
  const auto judged = [&](double& target, const char* label, const char* name) {
    ReadJudgedValue(file, &target, label, "[ice_firn]", name, TimeInterval);
  };
  judged(DDFice, "DDFice  for ", "DDFice");
  judged(DDFfirn, "DDFfirn for ", "DDFfirn");
  judged(DDFsnow, "DDFsnow for ", "DDFsnow");
  judged(MF, "MF  for ", "MF");
  constexpr const char* kRadiationFactor = "radiation factor";
  judged(Aice_min, "Aice_min for ", kRadiationFactor);
  judged(Aice_max, "Aice_max for ", kRadiationFactor);
  judged(Asnow_min, "Asnow_min for ", kRadiationFactor);
  judged(Asnow_max, "Asnow_max for ", kRadiationFactor);
  constexpr const char* kStorageConstant = "storage constant";
  judged(kice_els, "kice_els for ", kStorageConstant);
  judged(kfirn_els, "kfirn_els ", kStorageConstant);
  judged(ksnow_els, "ksnow_els for ", kStorageConstant);
  double q_ice = 0, q_firn = 0, q_snow = 0;
  constexpr const char* kInitialOutflow = "initial outflow of ice, firn or snow melt";
  judged(q_ice, "initial Qice_els for ", kInitialOutflow);
  judged(q_firn, "initial Qfirn_els ", kInitialOutflow);
  judged(q_snow, "initial Qsnow_els for ", kInitialOutflow);
  grid(kMeltFromFirn, "name of the firn grid for ", "write code for firn grid for ");
  table(kFirnMeltTable, "name of the qfirn-statistic-file for ");
  grid(kMeltFromIce, "name of the ice grid for ", "write code for ice grid for ");
  table(kIceMeltTable, "name of the qice-statistic-file for ");
  table(kGlacierTotalTable, "name of the qglac-statistic-file for ");

  if (GlacierMethod <= 2) {
    Tables[kSnowOnIceTable].file = SnowOnGlacierTableName(Tables[kGlacierTotalTable].file);
    Tables[kSnowOnIceTable].code = Tables[kGlacierTotalTable].code;
    Tables[kWithoutGlaciersTable].file.clear();
    Tables[kWithoutGlaciersTable].code = 0;
  } else {
    table(kSnowOnIceTable, "name of the qSnowOnGlac-statistic-file for ");
    ReadJudgedValue(file, &ReadGlacierGrids, "read grid parameter for glacier model ", "submodel sections",
                    "read switch", 0);
    // The values of a line read at once, each by its row.
    const auto judge_line = [&](long line_start, std::initializer_list<std::pair<const char*, double>> values) {
      for (const auto& [row, value] : values) JudgeControlValue(file, line_start, value, "[ice_firn]", row, 0);
    };
    long line_start = std::ftell(file);
    const auto incomplete = [&](const char* text) {
      *logger << "FATAL: \n------------- Fatal Error: -------------\n" << text << "[end-entry]";
      throw kBadGlacierSetUp;
    };
    if (!ReadNumber(file, &firn_levels, "firn_levels for " + ModuleName) ||
        !ReadNumber(file, &firn_base, "firn_base for " + ModuleName) ||
        !ReadNumber(file, &deltafirnper100m, "deltafirnper100m for " + ModuleName)) {
      incomplete("Could not read the three parameters firn_levels (int),\nfirn_base (double), and deltafirnper100m "
                 "(double)  \nfor dynamic glacier modelling ");
    }
    RefuseNonFinite(*this, file, {firn_base, deltafirnper100m}, "firn_base and deltafirnper100m for " + ModuleName);
    judge_line(line_start,
               {{"firn_levels", firn_levels}, {"firn_base", firn_base}, {"deltafirnper100m", deltafirnper100m}});
    SkipRestOfLine(file, nullptr, kLineLength);
    line_start = std::ftell(file);
    if (!ReadNumber(file, &GMBEvalDay, "GMBEvalDay for " + ModuleName) ||
        !ReadNumber(file, &GMBEvalMonth, "GMBEvalMonth for " + ModuleName)) {
      incomplete("Could not read the two parameters GMBEvalDay (int 1...31)\nand GMBEvalMonth (int 1..12) for "
                 "dynamic glacier modelling ");
    }
    judge_line(line_start, {{"GMBEvalDay", GMBEvalDay}, {"GMBEvalMonth", GMBEvalMonth}});
    SkipRestOfLine(file, nullptr, kLineLength);
    line_start = std::ftell(file);
    if (!ReadNumber(file, &VAscaling, "VAscaling for " + ModuleName) ||
        !ReadNumber(file, &VAexponent, "VAexponent for " + ModuleName) ||
        !ReadNumber(file, &numElevBands, "numElevBands for " + ModuleName) ||
        !ReadNumber(file, &extraWeightFactorBand0, "extraWeightFactorBand0 for " + ModuleName)) {
      incomplete("Could not read the four parameters VAscaling, VAexponent, numElevBands and "
                 "extraWeightFactorBand0\nfor Volume-Area-Relation in dynamic glacier modelling ");
    }
    RefuseNonFinite(*this, file, {VAscaling, VAexponent}, "VAscaling and VAexponent for " + ModuleName);
    judge_line(line_start, {{"VAscaling", VAscaling},
                            {"VAexponent", VAexponent},
                            {"numElevBands", numElevBands},
                            {"extraWeightFactorBand0", extraWeightFactorBand0}});
    SkipRestOfLine(file, nullptr, kLineLength);
    grid(kFirn, "name of the firn stack for ", "write code for the firn stack in ");
    table(kFirnTable, "name of the firn-statistic-file for ");
    grid(kMassBalance, "name of the glacier mass balance grid for ", "write code for glacier mass balance grid in ");
    grid(kOldMassBalance, "name of the glacier mass balance grid (old reference) for ",
         "write code for glacier mass balance grid (old reference) in ");
    table(kMassBalanceTable, "name of the glacier mass balance statistics file (1) for ");
    table(kMassBalanceGlacierTable, "name of the glacier mass balance statistics file (2) for ");
    judged(DebrisScaling, "global debris scaling factor (requirede when using a debris_on_glaciers grid) ",
           "debris scaling factor");
    table(kWithoutGlaciersTable, "name of the sow statistics for snow on glacier for ");
    grid(kGlacierSolid, "name of the snow storage grid (solid fraction of WE, glacierized fraction of cell) for ",
         "write code for snow storage grid (solid fraction of WE, glacierized fraction of cell) in ");
    grid(kGlacierLiquid, "name of the snow storage grid (liquid fraction of WE, glacierized fraction of cell) for ",
         "write code for snow storage grid (liquid fraction of WE, glacierized fraction of cell) in ");
    grid(kGlacierTotal, "name of the snow storage grid (total on glacierized fraction of cell) for ",
         "write code for snow storage grid (total on glacierized fraction of cell) in ");
    grid(kGlacierSnowMelt, "name of the snow snow melt grid (incl. rain, total on glacierized fraction of cell) for ",
         "write code for snow melt grid (incl. rain, total on glacierized fraction of cell) in ");
    grid(kGlacierSurfTemp,
         "name of the snow surface temperature grid (incl. rain, total on glacierized fraction of cell) for ",
         "write code for snow surface temperature  (incl. rain, total on glacierized fraction of cell) in ");
    grid(kGlacierSnowTemp,
         "name of the snow temperature grid (incl. rain, total on glacierized fraction of cell) for ",
         "write code for snow temperature grid (incl. rain, total on glacierized fraction of cell) in ");
    grid(kGlacierSnowEvaporation,
         "name of the snow evaporation grid (incl. rain, total on glacierized fraction of cell) for ",
         "write code for snow evaporation grid (incl. rain, total on glacierized fraction of cell) in ");
    double max_pack = 0, rel_size = 0;
    line_start = std::ftell(file);
    if (ReadNumber(file, &max_pack, "maxSnowPackToCreateGlacier for " + ModuleName) &&
        ReadNumber(file, &rel_size, "relSizeNewGlacier for " + ModuleName)) {
      RefuseNonFinite(*this, file, {max_pack, rel_size}, "maxSnowPackToCreateGlacier and relSizeNewGlacier for " + ModuleName);
      judge_line(line_start, {{"maxSnowPackToCreateGlacier", max_pack}, {"relSizeNewGlacier", rel_size}});
      maxSnowPackToCreateGlacier = max_pack;
      relSizeNewGlacier = rel_size;
    } else {
      *logger << "WARNING: could not read the two optional parameters maxSnowPackToCreateGlacier and "
                 "relSizeNewGlacier; the defaults 1000 and 0.25 are used:\n"
              << "1000 mm of snow water equivalent remain on a cell that is already partly glacierized and the rest "
                 "goes into the glacier,\n"
              << "and on a cell without a glacier the amount above 1000 mm creates a glacier covering 25% of the "
                 "cell."
              << "[end-entry]";
    }
    SkipRestOfLine(file, nullptr, kLineLength);
  }
  if (std::fclose(control_file_.release()) != 0) {
    *logger << "FATAL: cannot close " << ControlFilePath_ << "[end-entry]";
    throw 11;
  }

  // Storages of every subbasin start from the section's values.
  const auto n = static_cast<std::size_t>(soil_zone_count_) + 1;
  Qice_els.assign(n, q_ice);
  Qfirn_els.assign(n, q_firn);
  Qsnow_els.assign(n, q_snow);
  Qice_els[0] = Qfirn_els[0] = Qsnow_els[0] = 0;
  IceInflow.assign(n, 0);
  FirnInflow.assign(n, 0);
  SnowInflow.assign(n, 0);
  for (std::vector<double>* sums :
       {&ice_sum_, &firn_sum_, &snow_on_ice_sum_, &glacier_weight_count_, &glacier_weight_sum_}) {
    sums->assign(n, 0);
  }

  CreateGlacierTables();
  SnowRadMean = (Asnow_max + Asnow_min) / 2;
  SnowRadAmplitude = (Asnow_max - Asnow_min) / 2;
  IceRadMean = (Aice_max + Aice_min) / 2;
  IceRadAmplitude = (Aice_max - Aice_min) / 2;
  if (GlacierMethod == 2 || GlacierMethod == 12 || GlacierMethod == 13) {
    glacier_radiation_ = (*Store)[GridIndex3("global_radiation", "Ieff_max", "\x01")].Data;
  }
  MakeGlacierShares();
}

void schneemodellklasse::CreateGlacierTables() {
  CreateTable(kFirnMeltTable, "glacier_melt_from_firn_areas__", 5, true);
  CreateTable(kIceMeltTable, "glacier_melt_from_ice_areas__", 5, true);
  CreateTable(kSnowOnIceTable, "snow_melt_from_ice_areas__", 5, true);
  CreateTable(kGlacierTotalTable, "glacier_melt_total(firn+ice)__", 5, true);
  CreateTable(kWithoutGlaciersTable, "snow_storage_in_mm_WITHOUT_GLACIERS_", 3);
  if (GlacierMethod > 10) {
    CreateTable(kFirnTable, "WE_in_firn_[mm_per_subbasin]", 4, true);
    CreateTable(kMassBalanceTable, "glacier_mass_balance_[mm_per_subbasin]", 5, true);
    CreateTable(kMassBalanceGlacierTable, "glacier_mass_balance_[mm_GlacierPartOfSubbasin]", 5, true);
  }
}

void schneemodellklasse::MakeGlacierShares() {
  GlacierShares.assign(static_cast<std::size_t>(soil_zone_count_) + 1, GlacierShareRecord{});
  const long last = std::min<long>(nrows, glacier_fraction_->LastRow());
  for (long i = 1; i <= last; ++i) {
    for (long j = Bounds->First(i); j <= Bounds->Last(i); ++j) {
      if (!IsSoilDomain(i, j)) continue;
      GlacierShareRecord& record = GlacierShares[static_cast<std::size_t>(SoilZoneIndex((*soil_zone_grid_)[i][j]))];
      double f = (*glacier_fraction_)[i][j];
      if (f > 0) record.glacier = true;
      f = std::clamp(f, 0.0, 1.0);
      record.glacier_share += f;
      record.free_share += 1 - f;
    }
  }
}

Matrix& schneemodellklasse::RegisterGlacierGrid(GridRole role, const char* name, const std::string& file,
                                                int write_code) {
  OwnGrid& grid = OwnGrids.emplace_back();  // capacity reserved for every role: no reallocation
  Role[role] = static_cast<int>(OwnGrids.size()) - 1;
  if (grid.data.Empty()) {
    grid.data = matrix(1, nrows, 1, ncols);
    for (long i = 1; i <= nrows; ++i) {
      for (long j = 1; j <= ncols; ++j) grid.data[i][j] = IsSoilDomain(i, j) ? 0.0 : nodata;
    }
  }
  grid.index = Store->FirstFreeIndex();
  RegisterGrid(grid.index, file, &grid.data, role == kFirn ? &FirnStack : nullptr, role == kFirn ? firn_levels : 1,
               name, write_code, FirstRow > 0 ? FirstRow : 1, LastRow > 0 ? LastRow : nrows);
  return grid.data;
}

void schneemodellklasse::RegisterGlacierGrids() {
  if (!GlacierOn()) return;
  const auto output = [&](GridRole role) -> const OutputName& { return Outputs_[role]; };
  const auto plain = [&](GridRole role, const char* name) {
    return &RegisterGlacierGrid(role, name, output(role).file, output(role).write_code);
  };
  plain(kMeltFromFirn, "melt_from_firn");
  plain(kMeltFromIce, "melt_from_ice");
  if (!DynamicGlaciers()) return;

  const bool warm = ReadGlacierGrids == 1;
  const bool energy_balance = snow::IsEnergyBalance(method);
  // The firn stack and its plane.
  if (warm) {
    firn_levels = ReadStack(output(kFirn).file, FirnStack, true);
    // Cells without a glacier hold the nodata value in every level.
    CheckStateStack(output(kFirn).file, FirnStack, 0, firn_levels, StateRange::kNotNegative,
                    "firn water equivalent of the glaciers",
                    [&](long i, long j) { return IsSoilDomain(i, j) && FirnStack[i][j][0] != nodata; });
  } else {
    FirnStack = matrix_3d(1, nrows, 0, ncols, firn_levels);
    for (long i = 1; i <= nrows; ++i) {
      for (long j = 1; j <= ncols; ++j) {
        double* layers = FirnStack[i][j];
        const bool glacier = IsSoilDomain(i, j) && i <= glacier_fraction_->LastRow() && (*glacier_fraction_)[i][j] > 0;
        const double layer = glacier ? std::max(0.0, ((*elevation_)[i][j] - firn_base) * deltafirnper100m) : nodata;
        double sum = 0;
        for (int l = 1; l <= firn_levels; ++l) {
          layers[l] = layer;
          sum += layer;
        }
        layers[0] = glacier ? sum : nodata;
      }
    }
  }
  // The grids a continued run reads: written as text, they carry every digit a double needs.
  const auto mark_as_state = [&](GridRole role) { MarkAsState(OwnGrids[static_cast<std::size_t>(Role[role])].index); };
  Matrix& firn = *plain(kFirn, "firn_WE_stack");
  mark_as_state(kFirn);
  for (long i = 1; i <= nrows; ++i) {
    for (long j = 1; j <= ncols; ++j) firn[i][j] = FirnStack[i][j][0];
  }

  // State grids read at a warm start (fill mode 1, default 0), 0 in the glacier domain otherwise.
  const auto state = [&](GridRole role, const char* name, int fill) {
    Matrix* data = plain(role, name);
    mark_as_state(role);
    if (warm) {
      ReadGrid(output(role).file, *data, fill, true, true, 0, false, false);
      // Mass balances and temperatures need only be numbers; the storages are amounts.
      const bool amount = role == kGlacierSolid || role == kGlacierLiquid || role == kGlacierTotal;
      const Matrix& grid = *data;
      CheckStateGrid(output(role).file, grid, amount ? StateRange::kNotNegative : StateRange::kFinite, name,
                     [&](long i, long j) { return IsSoilDomain(i, j) && grid[i][j] != nodata; });
    }
    return data;
  };
  Matrix* balance = state(kMassBalance, "GlacierMassBalance", 1);
  Matrix* old_balance = state(kOldMassBalance, "OldGlacierMassBalance", 1);
  if (warm) {
    const long first = FirstRow > 0 ? FirstRow : 1;
    const long last = LastRow > 0 ? LastRow : nrows;
    for (long i = first; i <= last; ++i) {
      for (long j = 1; j <= ncols; ++j) {
        double& a = (*balance)[i][j];
        double& b = (*old_balance)[i][j];
        if (a == nodata && b != nodata) a = b;
        if (b == nodata && a != nodata) b = a;
      }
    }
  }
  state(kGlacierSolid, "SolidSnowStorage_onGlacier", 1);
  state(kGlacierLiquid, "LiquidSnowStorage_onGlacier", 1);
  state(kGlacierTotal, "TotalSnowStorage_onGlacier", 1);
  if (energy_balance) {
    state(kGlacierSurfTemp, "surftemp_onGlacier", 0);
    state(kGlacierSnowTemp, "snowtemp_onGlacier", 0);
  }
  Matrix& fraction_old = RegisterGlacierGrid(kGlacierizedOld, "GlacierizedCellsOld", "GlacierizedCellsOld", 0);
  Matrix& codes_old = RegisterGlacierGrid(kGlacierCodesOld, "GlacierCodesOld", "GlacierCodesOld", 0);
  for (long i = 1; i <= nrows; ++i) {
    for (long j = 1; j <= ncols; ++j) {
      fraction_old[i][j] = i <= glacier_fraction_->LastRow() ? (*glacier_fraction_)[i][j] : nodata;
      codes_old[i][j] = i <= glacier_codes_->LastRow() ? (*glacier_codes_)[i][j] : nodata;
    }
  }
  plain(kGlacierSnowMelt, "SnowMelt_onGlacier");
  plain(kGlacierSnowEvaporation, "SnowEvaporation_onGlacier");
  SetUpGlacierList();
}

void schneemodellklasse::SetUpGlacierList() {
  BuildGlacierList();
  for (Glacier& glacier : Glaciers) {
    glacier.VolumeFromArea();
    glacier.oldVolume = glacier.volume;
    glacier.OldAreaFromOldVolume();
    glacier.BuildBands();
  }
  RebuildGlacierBands(-1);
}
