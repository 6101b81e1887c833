// Glacier part of the snow time step: the computation of a glacierized cell, the glacier
// statistics with the mass balance, the glacier runoff through the three linear storages of each
// subbasin into Qg, and the yearly glacier evaluation.
#include <algorithm>
#include <cmath>

#include "framework/diagnostics_log.h"
#include "framework/row_bounds.h"
#include "snow/glacier_melt.h"
#include "snow/snow_model.h"

namespace {

template <typename Grid>
double ValueAt(const Grid* grid, long row, long col, double otherwise = 0) {
  return grid ? (*grid)[row][col] : otherwise;
}

}  // namespace

void schneemodellklasse::GlacierCell(long i, long j, double t_air, const snow::SnowParameters& p, bool split_step,
                                     snow::SnowPack& pack, double& outflow, double& transferred) {
  const bool dynamic = GlacierMethod > 10;
  const bool energy_balance = snow::IsEnergyBalance(method);
  Matrix& snow_grid = *Grid(kSnowFraction);
  Matrix& rain_grid = *Grid(kRainFraction);
  const double radiation = ValueAt(glacier_radiation_, i, j);
  const snow::GlacierMeltParameters gp{GlacierMethod, T0,           DDFice, DDFfirn, DDFsnow, MF,
                                       DebrisScaling, StepsPerDay, aice_,  asnow_};
  // The glacier pack of the dynamic methods; the static ones have none.
  snow::SnowPack glacier_pack;
  if (dynamic) {
    glacier_pack.solid = (*Grid(kGlacierSolid))[i][j];
    glacier_pack.liquid = (*Grid(kGlacierLiquid))[i][j];
    glacier_pack.total = (*Grid(kGlacierTotal))[i][j];
    if (energy_balance) {
      glacier_pack.pack_temperature = (*Grid(kGlacierSnowTemp))[i][j];
      glacier_pack.surface_temperature = (*Grid(kGlacierSurfTemp))[i][j];
    }
    glacier_pack.evaporation = (*Grid(kGlacierSnowEvaporation))[i][j];
  }
  double glacier_outflow = 0;
  double glacier_melt = 0;  // melt moved within the glacier pack, mm
  const double input = (*water_input_)[i][j];

  if (GlacierMethod != 13) {
    const double s = snow::SnowFraction(t_air, T0R, transzone, false);
    snow_grid[i][j] = s * input;
    rain_grid[i][j] = (1 - s) * input;
    const double rate = snow::GlacierSnowMeltRate(gp, t_air, radiation);
    // Melt needs snow from before the step; the liquid water beyond the holding capacity always
    // leaves, so rain on bare ice runs off.
    const double total_before = (*Grid(kTotal))[i][j];
    pack.solid += s * input;
    pack.liquid += (1 - s) * input;
    outflow = snow::TransferMelt(total_before > 0 ? rate : 0, CWH, pack, transferred);
    if (dynamic) {
      const double glacier_before = glacier_pack.total;
      glacier_pack.solid += s * input;
      glacier_pack.liquid += (1 - s) * input;
      glacier_outflow = snow::TransferMelt(glacier_before > 0 ? rate : 0, CWH, glacier_pack, glacier_melt);
    }
  } else {
    // The snow model's own melt method for both packs.
    const snow::SnowCellInputs in = CellInputs(i, j);
    snow::SnowSplit split{input, snow_grid[i][j], rain_grid[i][j]};
    if (energy_balance) {
      pack.pack_temperature = (*Grid(kSnowTemp))[i][j];
      pack.surface_temperature = (*Grid(kSurfTemp))[i][j];
      pack.evaporation = ValueAt(snow_evaporation_, i, j);
    }
    double s = 0;
    double melt = 0;
    snow::SnowSplit first_split;
    if (!split_step) {
      melt = snow::CalcSnowCell(p, in, t_air, 1, false, split, pack, s);
    } else {
      melt = snow::CalcSnowCell(p, in, (*night_temperature_)[i][j], night_share_, false, split, pack, s);
      first_split = split;
      split.water_input = input;
      melt += snow::CalcSnowCell(p, in, t_air, day_share_, false, split, pack, s);
    }
    (*water_input_)[i][j] = split.water_input;
    if (energy_balance) {
      (*Grid(kSnowTemp))[i][j] = pack.pack_temperature;
      (*Grid(kSurfTemp))[i][j] = pack.surface_temperature;
      if (snow_evaporation_) (*snow_evaporation_)[i][j] = pack.evaporation;
    }
    outflow = snow::TransferMelt(melt, CWH, pack, transferred);
    snow_grid[i][j] = split.water_input * s;
    rain_grid[i][j] = (1 - s) * split.water_input;

    double gs = 0;
    double gmelt = 0;
    if (!split_step) {
      gmelt = snow::CalcSnowCell(p, in, t_air, 1, true, split, glacier_pack, gs);
    } else {
      gmelt = snow::CalcSnowCell(p, in, (*night_temperature_)[i][j], night_share_, true, first_split, glacier_pack, gs);
      gmelt += snow::CalcSnowCell(p, in, t_air, day_share_, true, split, glacier_pack, gs);
    }
    glacier_outflow = snow::TransferMelt(gmelt, CWH, glacier_pack, glacier_melt);
  }

  // Ice and firn melt once the snow covering the glacier is gone: the glacier pack, or on static
  // glaciers the cell's own pack.
  const double cover_solid = dynamic ? glacier_pack.solid : pack.solid;
  const double cover_melt = dynamic ? glacier_melt : transferred;
  if (t_air > T0 && cover_solid <= 0) {
    const double debris = debris_ && (*debris_)[i][j] > nodata + 1 ? (*debris_)[i][j] : 1;
    const double firn_mm = dynamic ? (*Grid(kFirn))[i][j] : 0;
    const snow::IceFirnMelt melt =
        snow::IceAndFirnMelt(gp, t_air, radiation, debris, (*glacier_fraction_)[i][j], firn_mm, cover_melt);
    Matrix& ice = *Grid(kMeltFromIce);
    Matrix& firn_melt = *Grid(kMeltFromFirn);
    if (melt.ice > 0) ice[i][j] = melt.ice;
    if (melt.firn > 0) firn_melt[i][j] += melt.firn;
    if (dynamic) {
      double* layers = FirnStack[i][j];
      const double uncovered = snow::TakeFirnMelt(melt.firn, layers, firn_levels, nodata);
      if (uncovered > 0) ice[i][j] += uncovered;
      (*Grid(kFirn))[i][j] = layers[0];
    }
  }

  if (dynamic) {
    (*Grid(kGlacierSolid))[i][j] = glacier_pack.solid;
    (*Grid(kGlacierLiquid))[i][j] = glacier_pack.liquid;
    (*Grid(kGlacierTotal))[i][j] = glacier_pack.solid + glacier_pack.liquid;
    (*Grid(kGlacierSnowMelt))[i][j] = glacier_outflow;
    if (energy_balance) {
      (*Grid(kGlacierSnowTemp))[i][j] = glacier_pack.pack_temperature;
      (*Grid(kGlacierSurfTemp))[i][j] = glacier_pack.surface_temperature;
    }
    if (GlacierMethod == 13) (*Grid(kGlacierSnowEvaporation))[i][j] = glacier_pack.evaporation;
  }
}

void schneemodellklasse::AddGlacierStatistics() {
  if (!GlacierOn()) return;
  const bool dynamic = DynamicGlaciers();
  const long first = FirstRow > 0 ? FirstRow : 1;
  const long last = LastRow > 0 ? LastRow : nrows;
  for (std::vector<double>* sums :
       {&ice_sum_, &firn_sum_, &snow_on_ice_sum_, &glacier_weight_count_, &glacier_weight_sum_}) {
    std::fill(sums->begin(), sums->end(), 0.0);
  }
  const auto add = [&](TableRole role, long i, long j, int zone, double value, double weight) {
    const Table& table = Tables[role];
    if (table.writer && table.writer->Mode() > 0) {
      table.writer->AddValue(static_cast<int>(i), static_cast<int>(j), zone, value, weight);
    }
  };
  const Matrix& solid = *Grid(kSolid);
  const Matrix& liquid = *Grid(kLiquid);
  const Matrix& ice = *Grid(kMeltFromIce);
  const Matrix& firn_melt = *Grid(kMeltFromFirn);
  const Matrix* firn = Grid(kFirn);
  // Snow melt on the glacier: the glacier pack's outflow; static glaciers are covered by the
  // cell's own pack.
  const Matrix& snow_melt = dynamic ? *Grid(kGlacierSnowMelt) : *Grid(kOutflow);
  Matrix* balance = Grid(kMassBalance);
  const Matrix* deposition = Grid(kDeposition);
  const Matrix* evaporation = Grid(kGlacierSnowEvaporation);
  for (long i = first; i <= last; ++i) {
    for (long j = Bounds->First(i); j <= Bounds->Last(i); ++j) {
      const double code = (*ZoneGrid)[i][j];
      if (code == nodata) continue;
      if (mpi_regions_ && (*mpi_regions_)[i][j] != ProcessNumber) continue;
      const double g = std::clamp((*glacier_fraction_)[i][j], 0.0, 1.0);
      const int z = (*ZoneCodeMap)[static_cast<std::size_t>(code)];
      add(kWithoutGlaciersTable, i, j, z, solid[i][j] + liquid[i][j], 1 - g);
      add(kWithoutGlaciersTable, i, j, z, 0, g);
      if (!IsSoilDomain(i, j)) continue;
      const int s = SoilZoneIndex((*soil_zone_grid_)[i][j]);
      const auto us = static_cast<std::size_t>(s);
      const double a = RelCellArea && (*RelCellArea)[i][j] > zonalstatistic::kWeightThreshold ? (*RelCellArea)[i][j] : 1;
      glacier_weight_count_[us] += 1;
      glacier_weight_sum_[us] += a;
      if (g <= 0) {
        for (const TableRole role : {kFirnMeltTable, kIceMeltTable, kSnowOnIceTable}) add(role, i, j, s, 0, 1);
        if (dynamic) {
          add(kFirnTable, i, j, s, 0, 1);
          add(kMassBalanceTable, i, j, s, 0, 1);
        }
        continue;
      }
      const double q = dynamic ? ((*firn)[i][j] > 0 ? 1 : 0) : ((*glacier_fraction_)[i][j] == 2 ? 1 : 0);
      const double from_firn = firn_melt[i][j] + q * snow_melt[i][j];
      const double from_ice = ice[i][j];
      const double snow_on_ice = (1 - q) * snow_melt[i][j];
      add(kFirnMeltTable, i, j, s, from_firn, g);
      add(kIceMeltTable, i, j, s, from_ice, g);
      add(kSnowOnIceTable, i, j, s, snow_on_ice, g);
      for (const TableRole role : {kFirnMeltTable, kIceMeltTable, kSnowOnIceTable}) add(role, i, j, s, 0, 1 - g);
      firn_sum_[us] += from_firn * g * a;
      ice_sum_[us] += from_ice * g * a;
      snow_on_ice_sum_[us] += snow_on_ice * g * a;
      if (dynamic) {
        double& b = (*balance)[i][j];
        b += (*Grid(kSnowFraction))[i][j] + (*Grid(kRainFraction))[i][j] - snow_melt[i][j] - firn_melt[i][j] -
             ice[i][j];
        if (deposition) b += (*deposition)[i][j] + (*Grid(kMobileMass))[i][j] - (*Grid(kInputMass))[i][j];
        if (evaporation) b -= (*evaporation)[i][j];
        add(kFirnTable, i, j, s, (*firn)[i][j], g);
        add(kMassBalanceTable, i, j, s, b, g);
        add(kMassBalanceGlacierTable, i, j, s, b, g);
        add(kFirnTable, i, j, s, 0, 1 - g);
        add(kMassBalanceTable, i, j, s, 0, 1 - g);
      }
    }
  }
}

void schneemodellklasse::RouteGlacierRunoff() {
  if (!GlacierOn()) return;
  Table& total = Tables[kGlacierTotalTable];
  const bool writing = total.writer && total.writer->Mode() > 0;
  if (ProcessNumber == 0) {
    for (int i = 1; i <= soil_zone_count_; ++i) {
      const auto ui = static_cast<std::size_t>(i);
      const GlacierShareRecord& share = GlacierShares[ui];
      const double c = glacier_weight_count_[ui];
      const double s = glacier_weight_sum_[ui];
      double weighted = 0;
      if (share.glacier) {
        const double a = share.glacier_share / (share.free_share + share.glacier_share);
        IceInflow[ui] = s > 0 ? ice_sum_[ui] / s : 0;
        FirnInflow[ui] = s > 0 ? firn_sum_[ui] / s : 0;
        SnowInflow[ui] = s > 0 ? snow_on_ice_sum_[ui] / s : 0;
        if (a > 0) {
          const auto route = [&](double& storage, double k, double inflow) {
            const double e = std::exp(-1 / k);
            storage = storage * e + (1 - e) * inflow / a;
          };
          route(Qice_els[ui], kice_els, IceInflow[ui]);
          route(Qfirn_els[ui], kfirn_els, FirnInflow[ui]);
          route(Qsnow_els[ui], ksnow_els, SnowInflow[ui]);
        } else {
          Qice_els[ui] = Qfirn_els[ui] = Qsnow_els[ui] = 0;
        }
        weighted = (Qice_els[ui] + Qfirn_els[ui] + Qsnow_els[ui]) * a * c;
        if (Qg && !Qg->empty() && ui < (*Qg)[0].size()) (*Qg)[0][ui] = s > 0 ? weighted / s : 0;
      }
      if (writing) {
        ZoneRecord& zone = total.zones[ui];
        zone.cell_count = weighted;
        zone.area_sum = c;
        zone.weight_sum = s;
      }
    }
  }
  if (total.writer) total.writer->EndStep(ActDate.year, ActDate.month, ActDate.day, ActDate.hour);
}

bool schneemodellklasse::GlacierEvaluationDue(std::int64_t hour, std::int64_t day, std::int64_t month) const {
  if (!DynamicGlaciers() || day != GMBEvalDay || month != GMBEvalMonth) return false;
  return static_cast<double>(hour) + (TimeInterval + min_to_int_end / 60) / 60 > 24.001;
}

void schneemodellklasse::EvaluateGlaciers() {
  ++GlacierEvaluations;
  Matrix& v_grid = *glacier_fraction_;
  Matrix& codes = *glacier_codes_;
  Matrix& codes_old = *Grid(kGlacierCodesOld);
  Matrix& firn = *Grid(kFirn);
  Matrix& balance = *Grid(kMassBalance);
  Matrix& old_balance = *Grid(kOldMassBalance);
  Matrix& solid = *Grid(kSolid);
  Matrix& liquid = *Grid(kLiquid);
  Matrix& total = *Grid(kTotal);
  Matrix& g_solid = *Grid(kGlacierSolid);
  Matrix& g_liquid = *Grid(kGlacierLiquid);
  Matrix& g_total = *Grid(kGlacierTotal);
  const double x = maxSnowPackToCreateGlacier;
  const double r = relSizeNewGlacier;
  const long first = FirstRow > 0 ? FirstRow : 1;
  const long last = LastRow > 0 ? LastRow : nrows;
  const auto layer = [&](double value) { return value == nodata ? 0.0 : value; };
  for (long i = first; i <= last; ++i) {
    for (long j = Bounds->First(i); j <= Bounds->Last(i); ++j) {
      if ((*ZoneGrid)[i][j] == nodata) continue;
      double& v = v_grid[i][j];
      const double t = total[i][j];
      // The surplus above x of the cell's pack moves onto the glacierized part v.
      const auto surplus = [&] {
        const double e = t - x;
        const double e_l = e * liquid[i][j] / t;
        const double e_s = solid[i][j] * e / t;
        const double share = (1 - v) / v;
        g_total[i][j] += share * e;
        g_solid[i][j] += share * e_s;
        g_liquid[i][j] += share * e_l;
        total[i][j] -= e;
        solid[i][j] -= e_s;
        liquid[i][j] -= e_l;
        balance[i][j] += e;
      };
      double* layers = FirnStack[i][j];
      if (v <= 0 && t > x) {
        // A new glacier cell; code 0 means no glacier, so it is marked like a cell without code.
        if (codes[i][j] <= 0) {
          codes[i][j] = -1;
        } else {
          codes_old[i][j] = codes[i][j];
        }
        v = r;
        g_total[i][j] = total[i][j];
        g_liquid[i][j] = liquid[i][j];
        g_solid[i][j] = solid[i][j];
        surplus();
        for (int l = 2; l <= firn_levels; ++l) layers[l] = 0;
        const double newest = g_total[i][j];
        if (firn_levels >= 1) layers[1] = newest;
        firn[i][j] = newest;
        layers[0] = newest;
        g_total[i][j] = 0;
        g_solid[i][j] = 0;
        g_liquid[i][j] = 0;
        old_balance[i][j] = 0;
        balance[i][j] = firn[i][j];
      } else if (v > 0) {
        if (v < 1 && t > x) surplus();
        if (v >= 1) total[i][j] = liquid[i][j] = solid[i][j] = 0;
        codes_old[i][j] = codes[i][j];
        double sum = 0;
        for (int l = firn_levels - 1; l >= 1; --l) {
          layers[l + 1] = layer(layers[l]);
          sum += layers[l + 1];
        }
        const double newest = g_total[i][j];
        if (firn_levels >= 1) {
          layers[1] = newest;
          sum += newest;
        }
        firn[i][j] = sum;
        layers[0] = sum;
        g_total[i][j] = 0;
        g_solid[i][j] = 0;
        g_liquid[i][j] = 0;
      }
    }
  }

  if (ProcessNumber == 0) {
    GlacierBalance();
    CorrectGlacierMassBalance(-1);
  }
  *logger << "DEBUG: glaciers changed, updating glaicerlist now..." << "[end-entry]";

  // Shares of the subbasins from the new fractions; every record starts again from 0.
  for (GlacierShareRecord& share : GlacierShares) share.glacier_share = share.free_share = 0;
  for (long i = 1; i <= nrows; ++i) {
    for (long j = Bounds->First(i); j <= Bounds->Last(i); ++j) {
      if (!IsSoilDomain(i, j)) continue;
      GlacierShareRecord& share = GlacierShares[static_cast<std::size_t>(SoilZoneIndex((*soil_zone_grid_)[i][j]))];
      const double f = std::clamp(v_grid[i][j], 0.0, 1.0);
      share.glacier_share += f;
      share.free_share += 1 - f;
    }
  }
  for (long i = first; i <= last; ++i) {
    for (long j = 1; j <= ncols; ++j) {
      if (!IsSoilDomain(i, j) || !(v_grid[i][j] > 0)) {
        balance[i][j] = 0;
        old_balance[i][j] = 0;
      } else {
        old_balance[i][j] = balance[i][j];
      }
    }
  }
}
