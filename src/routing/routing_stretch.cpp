#include "routing/routing_stretch.h"

#include <algorithm>
#include <new>

#include "framework/diagnostics_log.h"
#include "framework/file_claims.h"
#include "framework/set_up_guard.h"
#include "routing/description_stream.h"

routingclass::routingclass(int& out_code, DiagnosticsLog* log, const StretchSharedData& shared, int tg_code,
                           double tg_area, double tg_factor, const StretchCounts& counts)
    : modelobject(log, shared.control_file_path, false, false, shared.input_directory, shared.output_directory) {
  ModuleName = "routingmodel";
  out_code = 0;
  GuardSetUp(out_code, [&] {
    subbasins = shared.subbasins;
    subbasinCount = subbasins ? subbasins->count : 0;
    abfrel = shared.abfrel;
    timeStep = shared.time_step_min;
    hours_to_step_end = shared.hours_to_step_end;
    ntr = shared.tracer_count;
    tracers = shared.tracers;
    gridStore = shared.store;
    Store = shared.store;
    registry = shared.registry;
    Bounds = shared.row_bounds;
    ncols = static_cast<int>(shared.n_cols);
    nrows = static_cast<int>(shared.n_rows);
    cellsize = shared.cell_size;
    nodata = shared.no_data;
    lakeSwitch = shared.lake_switch;
    stateReadMode = shared.state_read_mode;
    inputDirectory = shared.input_directory;
    outputDirectory = shared.output_directory;
    tgCode = tg_code;
    tgArea = tg_area;
    tgFactor = tg_factor;
    nOL = counts.ol;
    nSUMTRIB = counts.sumtrib;
    nAmp = counts.ampersand;
    nZL = counts.zl;
    nAL = counts.al;
    nSP = counts.sp;

    const auto per_tracer = static_cast<std::size_t>(ntr) + 1;
    mixingSum1.assign(per_tracer, 0.0);
    mixingSum2.assign(per_tracer, 0.0);
    memberTransfer.assign(per_tracer, 0.0);
    fillValue.assign(per_tracer, 0.0);
    const auto channels_1 = static_cast<std::size_t>(ChannelCount()) + 1;
    try {
      channelCode.assign(channels_1, 0);
      tributaryLists.assign(channels_1, {});
      areaShare.assign(static_cast<std::size_t>(nOL + nSUMTRIB + nAmp + nZL) + 1, 0.0);
      channels.assign(channels_1, ChannelGeometry{});
    } catch (const std::bad_alloc&) {
      *logger << "FATAL: routing: memory allocation error " << 2 << " "
              << "[end-entry]";
      throw 1;
    }
    channelCode[0] = tgCode;
    areaShare[0] = (*abfrel)[0][static_cast<std::size_t>(IndexOf(tgCode))];

    if (nZL > 0) {
      const auto inflows_1 = static_cast<std::size_t>(nZL) + 1;
      inflowTables.resize(inflows_1);
      for (auto& table : inflowTables) {
        table = std::make_unique<TimeSeriesTable>();
        table->SetHoursToStepEnd(hours_to_step_end);
      }
      inflowNumber.assign(inflows_1, 0);
      inflowMode.assign(inflows_1, 0);
      inflowColumn.assign(inflows_1, 0);
      inflowValue.assign(per_tracer, std::vector<double>(inflows_1, 0.0));
    }
    if (nAL > 0) {
      abstractionNumber.assign(static_cast<std::size_t>(nAL) + 1, 0);
      abstractions.resize(static_cast<std::size_t>(nAL) + 1);
      for (int a = 1; a <= nAL; ++a) {
        abstractions[static_cast<std::size_t>(a)].Setup(logger, tracers, ntr, tgCode, tgArea, tgFactor, timeStep,
                                                        outputDirectory);
      }
    }
    if (nSP > 0) {
      reservoirNumber.assign(static_cast<std::size_t>(nSP) + 1, 0);
      reservoirs.resize(static_cast<std::size_t>(nSP) + 1);
      for (int m = 1; m <= nSP; ++m) {
        reservoirs[static_cast<std::size_t>(m)].Setup(logger, tracers, ntr, tgCode, IndexOf(tgCode), lakeSwitch,
                                                      outputDirectory);
      }
    }
  });
}

int routingclass::IndexOf(int code) const {
  if (!subbasins || code < 0 || code >= static_cast<int>(subbasins->code_map.size())) return 0;
  const int index = subbasins->code_map[static_cast<std::size_t>(code)];
  return index >= 1 && index <= subbasinCount ? index : 0;
}

void routingclass::AllocateOutletFlow(int k_sub) {
  const auto per_tracer = static_cast<std::size_t>(ntr) + 1;
  const std::vector<double> per_sub_interval(static_cast<std::size_t>(k_sub) + 1, 0.0);
  outletFlow.assign(per_tracer, per_sub_interval);
  channelWork.assign(per_tracer, per_sub_interval);
}

void routingclass::SetChannelParams(int i, int code, const std::vector<int>& tributary_list, int k_sub,
                                    int observed_inflow_mode, const ChannelGeometry::Values& values, double q_min,
                                    double q_max, double intervals) {
  const auto c = static_cast<std::size_t>(i);
  channelCode[c] = code;
  if (IsSumtribChannel(i)) {
    const auto count = static_cast<std::size_t>(tributary_list.empty() ? 0 : tributary_list[0]);
    tributaryLists[c].assign(tributary_list.begin(), tributary_list.begin() + static_cast<long>(count) + 1);
  } else {
    tributaryLists[c].clear();
  }
  ChannelGeometry& channel = channels[c];
  channel.SetValues(values, q_min, q_max, intervals);
  subIntervals = k_sub;
  observedInflowMode = observed_inflow_mode;
  if (i == 1) AllocateOutletFlow(k_sub);
  std::string name = IsInflowChannel(i) ? "channel of inflow " : "channel of subbasin ";
  name += std::to_string(code) + " to the outlet of subbasin " + std::to_string(tgCode);
  channel.BuildTable(timeStep, k_sub, *logger, name);
}

void routingclass::SetAblaufModus(int i, DescriptionStream& description, int k_sub, const ModelDate& start) {
  int number = 0;
  if (description.Skip("AL")) description.ReadInt(number);
  if (ChannelCount() == 0 && outletFlow.empty()) {
    subIntervals = k_sub;
    AllocateOutletFlow(k_sub);
  }
  const int a = i - ChannelCount();
  subIntervals = k_sub;
  if (a < 1 || a > nAL) return;
  abstractionNumber[static_cast<std::size_t>(a)] = number;
  AL_class& abstraction = abstractions[static_cast<std::size_t>(a)];
  abstraction.ReadModus(number, description, start, registry, hours_to_step_end);
  if (!abstraction.inputFileName.empty()) {
    FileClaims::ClaimInput(abstraction.inputFileName, abstraction.inputFileName, "routing_model", "", ControlFilePath(),
                           *logger);
  }
  if (abstraction.WritesOutput()) ClaimMemberFile(abstraction.fileName);
}

void routingclass::ClaimMemberFile(const std::string& path) {
  const std::string name = path.starts_with(outputDirectory) ? path.substr(outputDirectory.size()) : path;
  ClaimOutputFile(name, "routing_model", name, {});
}

void routingclass::SetSpeicherParams(int i, DescriptionStream& description, int k_sub) {
  int number = 0;
  if (description.Skip("SP")) description.ReadInt(number);
  if (ChannelCount() == 0 && outletFlow.empty()) {
    subIntervals = k_sub;
    AllocateOutletFlow(k_sub);
  }
  const int m = i - ChannelCount() - nAL;
  if (m < 1 || m > nSP) return;
  reservoirNumber[static_cast<std::size_t>(m)] = number;
  SP_class& reservoir = reservoirs[static_cast<std::size_t>(m)];
  reservoir.ReadParams(number, description);
  ClaimMemberFile(reservoir.fileName);
  if (lakeSwitch != 0) {
    // With the lake model on every reservoir is a lake on the cells of its number.
    Lake::Place place;
    place.zoneIndex = subbasins ? &subbasins->code_map : nullptr;
    place.rowBounds = Bounds;
    place.nCols = ncols;
    place.nRows = nrows;
    place.cellSize = cellsize;
    place.noData = nodata;
    reservoir.SetupLake(place, Lake::LookUpGrids(*this, ntr));
  }
  reservoir.CreateOutputFile(registry);
  reservoir.InitLakeVolume(stateReadMode);
}

void routingclass::InitReservoirRules(std::FILE* control_file) {
  for (int m = 1; m <= nSP; ++m) {
    SP_class& reservoir = reservoirs[static_cast<std::size_t>(m)];
    reservoir.ReadRules(control_file);
    const std::vector<double> no_inflow(static_cast<std::size_t>(ntr) + 1, 0.0);
    const TranslationBuffers none;
    reservoir.lastOutflow = reservoir.Operate(none, abstractions, 0, 0, 0, 0, 0, 0.0, timeStep);
    if (reservoir.lastOutflow * timeStep * 60 > reservoir.state[0]) {
      reservoir.lastOutflow = reservoir.state[0] / 60 / timeStep;
    }
  }
}

void routingclass::InitAbstractionRules(std::FILE* control_file) {
  for (int a = 1; a <= nAL; ++a) abstractions[static_cast<std::size_t>(a)].ReadRules(control_file);
}

void routingclass::FlushMemberOutputs() {
  for (int a = 1; a <= nAL; ++a) abstractions[static_cast<std::size_t>(a)].FlushBuffer(1);
  for (int m = 1; m <= nSP; ++m) reservoirs[static_cast<std::size_t>(m)].FlushBuffer(1);
}

int routingclass::MaxStorageElements(int value) const {
  for (int i = 1; i <= ChannelCount(); ++i)
    value = std::max(value, channels[static_cast<std::size_t>(i)].table.storageElements);
  return value;
}

void routingclass::DistributeAreas() {
  std::vector<double>& fraction = (*abfrel)[0];
  auto a = [&](int code) { return fraction[static_cast<std::size_t>(IndexOf(code))]; };
  const int t = IndexOf(tgCode);
  const double f = tgFactor;

  std::vector<double> share(static_cast<std::size_t>(nOL + nSUMTRIB) + 1, 0.0);
  for (int i = 0; i <= nOL; ++i) {
    share[static_cast<std::size_t>(i)] = i > 0 && IndexOf(channelCode[static_cast<std::size_t>(i)]) == t
                                             ? 0
                                             : a(channelCode[static_cast<std::size_t>(i)]);
  }
  for (int i = nOL + 1; i <= nOL + nSUMTRIB; ++i) {
    double s = a(channelCode[static_cast<std::size_t>(i)]);
    const std::vector<int>& list = tributaryLists[static_cast<std::size_t>(i)];
    for (std::size_t k = 1; k < list.size(); ++k) s += a(list[k]);
    share[static_cast<std::size_t>(i)] = s;
  }
  double s = 0;
  for (double x : share) s += x;
  for (std::size_t i = 0; i < share.size(); ++i) areaShare[i] = share[i] / s * f;
  fraction[static_cast<std::size_t>(t)] = s;
  (*abfrel)[1][static_cast<std::size_t>(t)] = f;

  // The basin area of the description against the zone grid (fractions times the domain area).
  if (fraction[0] > 0) {
    const double c = fraction[0] * s;
    if (tgArea < c - 0.001 || tgArea > c + 0.001) {
      // A warning, not a note: a wrong AE usually means a wrong subbasin list or zone grid.
      *logger << "WARNING: Basin " << tgCode << ": area in contr.file: " << tgArea << " <-> zone-grid " << c
              << " (adjusted to the latter): the catchment area AE = " << tgArea << " km2 of \"TG " << tgCode
              << "\" in [routing_model] is not the " << c << " km2 that the zone grid gives subbasin " << tgCode
              << " and the subbasins it collects; the run takes " << c << " km2"
              << "[end-entry]";
      tgArea = c;
    }
  }
}

void routingclass::Release() {
  *logger << " free memory TG " << tgCode;
  // Bounded by what construction allocated, so that a stretch whose construction failed is released too.
  for (std::size_t c = 1; c < channels.size() && c < channelCode.size(); ++c) {
    const int i = static_cast<int>(c);
    if (IsInflowChannel(i)) {
      *logger << ", (only ZL's)";
    } else {
      *logger << ", OL " << i << " (Subb. " << channelCode[c];
      const std::vector<int>& list = tributaryLists[c];
      for (std::size_t k = 1; k < list.size(); ++k) *logger << ", " << list[k];
      *logger << ")";
    }
    channels[c] = ChannelGeometry{};
    tributaryLists[c].clear();
  }
  outletFlow.clear();
  channelWork.clear();
  if (nZL > 0) {
    *logger << ", --> ZLs...";
    for (std::size_t j = 1; j < inflowNumber.size(); ++j) *logger << " " << inflowNumber[j] << ",";
  }
  inflowTables.clear();
  inflowNumber.clear();
  inflowMode.clear();
  inflowColumn.clear();
  inflowValue.clear();
  if (nAL > 0) {
    *logger << ", --> ALs...";
    for (std::size_t a = 1; a < abstractionNumber.size(); ++a) *logger << " " << abstractionNumber[a] << ",";
  }
  for (std::size_t a = 1; a < abstractions.size(); ++a) abstractions[a].FlushBuffer(1);
  abstractions.clear();
  abstractionNumber.clear();
  if (nSP > 0) {
    *logger << ", --> SPs...";
    for (int m = 1; m <= nSP; ++m) *logger << " " << m << " ";
  }
  for (std::size_t m = 1; m < reservoirs.size(); ++m) reservoirs[m].FlushBuffer(1);
  reservoirs.clear();
  reservoirNumber.clear();
  *logger << " Rest...";
  channels.clear();
  channelCode.clear();
  tributaryLists.clear();
  areaShare.clear();
  memberTransfer.clear();
  mixingSum1.clear();
  mixingSum2.clear();
  fillValue.clear();
  *logger << " ok"
          << "[end-entry]";
  modelobject::Release();
}
