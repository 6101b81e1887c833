// A routing stretch's external inflows per step, its records of the river-flow table, and its lines
// in the "[routing_model]" section of the storage content file.
#include <cstdio>

#include "framework/diagnostics_log.h"
#include "framework/storage_content_file.h"
#include "routing/routing_stretch.h"

namespace {

constexpr double kMissing = -9998;  // inflow values at or below are missing
constexpr int kDateColumns = 4;

auto su(int v) { return static_cast<std::size_t>(v); }

}  // namespace

void routingclass::ReadInflows(PerTracerArray& routed_flow, std::int64_t year, std::int64_t month, std::int64_t day,
                               std::int64_t hour) {
  for (int j = 1; j <= nZL; ++j) {
    if (inflowMode[su(j)] != kExtern) continue;
    TimeSeriesTable& table = *inflowTables[su(j)];
    const int number = inflowNumber[su(j)];
    const auto x = su(subbasinCount + number);
    if (table.State() == TimeSeriesTable::kEndOfData || table.State() == TimeSeriesTable::kUnreadable) {
      *logger << "FATAL: error reading from " << table.FileName() << " (or from its buffer) for inflow " << number
              << "\nreached end of file!"
              << "[end-entry]";
      throw kInflowEnded;
    }
    std::int32_t y = 0, m = 0, d = 0, h = 0;
    table.GetRowDate(y, m, d, h);
    if (y < 1000) y += 1900;
    if (y != year || m != month || d != day || h != hour) {
      *logger << "FATAL: error comparing dates in " << table.FileName() << ":\n     read: " << y << "." << m << "." << d
              << ", " << h << ". h,\nshould be: " << static_cast<long>(year) << "." << static_cast<long>(month) << "."
              << static_cast<long>(day) << ", " << static_cast<long>(hour) << ". h.\n"
              << "[end-entry]";
      throw kInflowDateError;
    }
    const int column = inflowColumn[su(j)];
    auto value = [&](int k) {
      const double v = table.GetValue(column + k - kDateColumns - 1);
      return v <= kMissing ? 0.0 : v;
    };
    for (int k = 1; k <= ntr; ++k) routed_flow[su(k)][x] = value(k);
    const int c = nOL + nSUMTRIB + j;
    routed_flow[0][x] = ConvertToMM(value(0), channels[su(c)].AE, timeStep);
    table.NextRow();
  }
}

void routingclass::LinkRiverflowTable(RiverflowTable* table, int stretch_number) {
  riverflowTable = table;
  if (!table) return;
  for (int i = 1; i <= nOL + nSUMTRIB; ++i) {
    for (int y : ServedIndices(i)) {
      if (su(y) >= table->size()) continue;
      riverflow_table& rec = (*table)[su(y)];
      rec.stretch = stretch_number;
      rec.channel = i;
      rec.area = channels[su(i)].AE;
    }
  }
  // The flow fields as every step fills them, without resetting what the soil columns summed.
  for (int i = 1; i <= nOL + nSUMTRIB; ++i) {
    for (int y : ServedIndices(i)) {
      if (su(y) >= table->size()) continue;
      riverflow_table& rec = (*table)[su(y)];
      const double taken = rec.infiltration_taken;
      const double reserve = rec.exchange_reserve;
      if (routedFlow) {
        const double flow = (*routedFlow)[0][su(y)];
        for (int k = 0; k <= ntr && su(k) < rec.flow_mm.size(); ++k) rec.flow_mm[su(k)] = (*routedFlow)[su(k)][su(y)];
        rec.flowm3s = ConvertToM3s(flow, channels[su(i)].AE, timeStep);
        rec.speed = channels[su(i)].table.v[su(TableRow(i, flow))];
      }
      rec.infiltration_taken = taken;
      rec.exchange_reserve = reserve;
    }
  }
}

void routingclass::FillRiverflowTable() {
  if (!riverflowTable || !routedFlow) return;
  for (int i = 1; i <= nOL + nSUMTRIB; ++i) {
    for (int y : ServedIndices(i)) {
      if (su(y) >= riverflowTable->size()) continue;
      riverflow_table& rec = (*riverflowTable)[su(y)];
      const double flow = (*routedFlow)[0][su(y)];
      for (int k = 0; k <= ntr && su(k) < rec.flow_mm.size(); ++k) rec.flow_mm[su(k)] = (*routedFlow)[su(k)][su(y)];
      rec.infiltration_taken = 0;
      rec.exchange_reserve = 0;
      rec.flowm3s = ConvertToM3s(flow, channels[su(i)].AE, timeStep);
      rec.speed = channels[su(i)].table.v[su(TableRow(i, flow))];
    }
  }
}

void routingclass::WriteStorageSection(std::FILE* file) {
  const int K = subIntervals;
  std::fprintf(file, "%d (routing subbasin with tributaries", tgCode);
  for (int i = 1; i <= nOL; ++i) std::fprintf(file, " %d", channelCode[su(i)]);
  std::fprintf(file, "\n");

  auto write_values = [&](int k, int x, int length) {
    const std::vector<double>& buffer = (*auxiliaryFlow)[su(k)][su(x)];
    for (int p = 1; p <= length; ++p) {
      std::fprintf(file, "%.17g ", buffer[su(p)]);
      if (p % 10 == 0) std::fprintf(file, "\n");
    }
  };
  auto write_retention = [&](int i) {
    const wqtab& w = channels[su(i)].table;
    for (int s = 1; s <= static_cast<int>(w.subChannels); ++s) {
      for (int j = 1; j <= K; ++j) std::fprintf(file, "%.17g ", w.Qaus[su(s)][su(j)]);
      std::fprintf(file, " (wqtab[local tributary %d].Qaus[subchannel %d][1..%d])\n", i, s, K);
      // The last buffer position holding water and the flood plains' part of Qaus follow the flow
      // share: without them a continued run would not land its water or empty its two storages as
      // the uninterrupted run does. A reader that expects the share alone skips them with the comment.
      std::fprintf(file, "%.17g %d", w.qvzuq[su(s)], w.lastFilled[su(s)]);
      for (int j = 1; j <= K; ++j) std::fprintf(file, " %.17g", w.QausFloodPlain[su(s)][su(j)]);
      std::fprintf(file, " (wqtab[local tributary %d].qvzuq[subchannel %d], last filled, flood plain Qaus[1..%d])\n", i,
                   s, K);
    }
  };

  for (int i = 1; i <= nOL + nSUMTRIB; ++i) {
    const int length = K + channels[su(i)].table.storageElements;
    for (int y : ServedIndices(i)) {
      for (int k = 0; k <= ntr; ++k) {
        std::fprintf(file, "%d %d (tracer/flow index and tributary subbasin)\n", k, y);
        write_values(k, y, length);
        std::fprintf(file, "\n");
      }
      write_retention(i);
      if (riverflowTable && su(y) < riverflowTable->size()) {
        const riverflow_table& rec = (*riverflowTable)[su(y)];
        for (int k = 0; k <= ntr; ++k) std::fprintf(file, "%.17g ", rec.flow_mm[su(k)]);
        std::fprintf(file, "(riverflow_table[%d].flow_mm[%d])\n", y, ntr + 1);
        std::fprintf(file, "%.17g %.17g (riverflow_table[%d].flowm3s/speed\n", rec.flowm3s, rec.speed, y);
      }
    }
  }
  // Inflow channels: their buffers and the retention state of their own channel.
  for (int j = 1; j <= nZL; ++j) {
    const int c = nOL + nSUMTRIB + j;
    const int x = subbasinCount + inflowNumber[su(j)];
    const int length = K + channels[su(c)].table.storageElements;
    for (int k = 0; k <= ntr; ++k) {
      std::fprintf(file, "%d %d (tracer/flow index and external inflow)\n", k, x);
      write_values(k, x, length);
    }
    std::fprintf(file, "\n");
    write_retention(c);
  }
  std::fprintf(file, "%d (number of reservoirs)\n", nSP);
  for (int m = 1; m <= nSP; ++m) {
    for (int k = 0; k <= ntr; ++k) std::fprintf(file, "%.17g ", reservoirs[su(m)].state[su(k)]);
    std::fprintf(file, " (reservoir %d)\n", m);
  }
  std::fprintf(file, "\n\n");
}

void routingclass::ReadStorageSection(StorageContentFile& file, const std::string& file_name) {
  int position = 1;
  auto mismatch = [&](const char* what, int at) {
    *logger << what << file_name << " (position " << at << ")"
            << "[end-entry]";
    throw kStorageMismatch;
  };
  // Flows and tracer values need only be finite here (the retention arithmetics may leave a
  // rounding below 0); the reservoirs' volumes are amounts.
  using Kind = StorageContentFile::StateValue;
  auto read_value = [&](double& value, Kind kind) {
    const std::string item =
        "the value at position " + std::to_string(position) + " of the stretch of subbasin " + std::to_string(tgCode);
    if (!file.ReadStateValue(value, *logger, item, kind, kStorageMismatch)) {
      mismatch("FATAL: error reading a value in file ", position);
    }
  };
  auto read_double = [&](double& value) { read_value(value, Kind::kFinite); };
  int code = 0;
  if (!file.ReadInteger(code) || code != tgCode) mismatch("FATAL: error reading subbasin code in file ", 1);
  file.SkipRestOfLine();

  const int K = subIntervals;
  auto read_label = [&](int k, int x) {
    int read_k = 0;
    int read_x = 0;
    ++position;
    if (!file.ReadInteger(read_k) || read_k != k) mismatch("FATAL: error reading tracer code in file ", position);
    if (!file.ReadInteger(read_x) || read_x != x) mismatch("FATAL: error reading tributary index in file ", position);
    file.SkipRestOfLine();
  };
  auto read_values = [&](int k, int x, int length) {
    std::vector<double>& buffer = (*auxiliaryFlow)[su(k)][su(x)];
    for (int p = 1; p <= length; ++p) read_double(buffer[su(p)]);
  };
  auto read_retention = [&](int i) {
    wqtab& w = channels[su(i)].table;
    for (int s = 1; s <= static_cast<int>(w.subChannels); ++s) {
      for (int j = 1; j <= K; ++j) read_double(w.Qaus[su(s)][su(j)]);
      file.SkipRestOfLine();
      read_double(w.qvzuq[su(s)]);
      // Older files end the line with the share, or with the share and the last filled position;
      // their flood plains then hold the share of the outflow, as the single storage split it.
      int last = 0;
      const int base = (s - 1) * BlockLength(i);
      if (file.ReadInteger(last) && last >= base + K && last <= base + BlockLength(i)) w.lastFilled[su(s)] = last;
      bool flood_read = true;
      for (int j = 1; j <= K && flood_read; ++j) {
        flood_read = file.ReadStateValue(w.QausFloodPlain[su(s)][su(j)], *logger,
                                         "the flood plain outflow at position " + std::to_string(position) +
                                             " of the stretch of subbasin " + std::to_string(tgCode),
                                         Kind::kFinite, kStorageMismatch);
      }
      if (!flood_read) {
        for (int j = 1; j <= K; ++j) w.QausFloodPlain[su(s)][su(j)] = w.qvzuq[su(s)] * w.Qaus[su(s)][su(j)];
      }
      file.SkipRestOfLine();
      position += 2;
    }
  };

  for (int i = 1; i <= nOL + nSUMTRIB; ++i) {
    const int length = K + channels[su(i)].table.storageElements;
    for (int y : ServedIndices(i)) {
      for (int k = 0; k <= ntr; ++k) {
        read_label(k, y);
        read_values(k, y, length);
      }
      read_retention(i);
      if (riverflowTable && su(y) < riverflowTable->size()) {
        riverflow_table& rec = (*riverflowTable)[su(y)];
        for (int k = 0; k <= ntr; ++k) read_double(rec.flow_mm[su(k)]);
        file.SkipRestOfLine();
        read_double(rec.flowm3s);
        read_double(rec.speed);
        file.SkipRestOfLine();
        position += 2;
      }
    }
  }
  for (int j = 1; j <= nZL; ++j) {
    const int c = nOL + nSUMTRIB + j;
    const int x = subbasinCount + inflowNumber[su(j)];
    const int length = K + channels[su(c)].table.storageElements;
    for (int k = 0; k <= ntr; ++k) {
      read_label(k, x);
      read_values(k, x, length);
    }
    read_retention(c);
  }
  int reservoir_count = 0;
  if (!file.ReadInteger(reservoir_count) || reservoir_count != nSP) {
    mismatch("FATAL: error reading reservoir code in file ", position + 1);
  }
  file.SkipRestOfLine();
  for (int m = 1; m <= nSP; ++m) {
    for (int k = 0; k <= ntr; ++k) read_value(reservoirs[su(m)].state[su(k)], k == 0 ? Kind::kNotNegative : Kind::kFinite);
    file.SkipRestOfLine();
    reservoirs[su(m)].RestoreLakeLevel();
  }
}
