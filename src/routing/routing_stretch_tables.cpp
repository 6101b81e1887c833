#include <cmath>
#include <cstdio>
#include <string>

#include "framework/diagnostics_log.h"
#include "framework/file_claims.h"
#include "framework/output_file.h"
#include "routing/routing_stretch.h"

namespace {

// printf into a std::string.
template <typename... Args>
void Append(std::string& out, const char* format, Args... args) {
  const int n = std::snprintf(nullptr, 0, format, args...);
  if (n <= 0) return;
  std::string piece(static_cast<std::size_t>(n) + 1, '\0');
  std::snprintf(piece.data(), piece.size(), format, args...);
  piece.resize(static_cast<std::size_t>(n));
  out += piece;
}

// Storage constant in hours back from a retention factor c = exp(-1/k).
double StorageConstant(double c) {
  if (c <= 0) return -9999;
  if (c == 1) return 0;
  return -1 / std::log(c);
}

const char* const kRule = "-------------------------------------------------------------------------------\n";

}  // namespace

std::string routingclass::TableFileName(int i) const {
  const auto c = static_cast<std::size_t>(i);
  char name[101];
  if (IsInflowChannel(i)) {
    std::snprintf(name, sizeof name, "wq_tabZL.%.3d", channelCode[c]);
  } else {
    std::snprintf(name, sizeof name, "wq_table.%.3d", IndexOf(channelCode[c]));
  }
  return name;
}

std::string routingclass::TableText(int i) const {
  const auto c = static_cast<std::size_t>(i);
  const ChannelGeometry& ch = channels[c];
  const wqtab& w = ch.table;
  std::string out;
  if (IsInflowChannel(i)) {
    Append(out, "waterlevel-discharge-table for the channel of inflow %d to the outlet of subbasin %d\n",
           channelCode[c], tgCode);
  } else if (IsSumtribChannel(i)) {
    const std::vector<int>& list = tributaryLists[c];
    const int count = list.empty() ? 0 : list[0];
    Append(out, "waterlevel-discharge-table for the channel of subbasins %d", channelCode[c]);
    for (int k = 1; k <= count - 1; ++k) Append(out, ", %d", list[static_cast<std::size_t>(k)]);
    Append(out, " and %d to the outlet of subbasin %d\n", list.empty() ? 0 : list[static_cast<std::size_t>(count)],
           tgCode);
  } else {
    Append(out, "waterlevel-discharge-table for the channel of subbasin %d to the outlet of subbasin %d\n",
           channelCode[c], tgCode);
  }
  out += "input parameters from the control file:\n";
  out += "------------------------------------------\n";
  Append(out, "storage constant mean channel [h] : %7.2f\n", StorageConstant(ch.kh));
  Append(out, "storage constant flood plain [h]  : %7.2f\n", StorageConstant(ch.kv));
  Append(out, "width of the mean channel [m]     : %7.2f\n", ch.Bh);
  Append(out, "width of flood plains  [m]        : %7.2f\n", ch.Bv);
  Append(out, "depth of mean channel  [m]        : %7.2f\n", ch.Th);
  Append(out, "Manning-coef. mean chan[m^(1/3)/s]: %7.2f\n", ch.Mh);
  Append(out, "Manning-ceof. flood pl.[m^(1/3)/s]: %7.2f\n", ch.Mv);
  Append(out, "slope angle            [1/1]      : %7.4f\n", ch.sqrtI * ch.sqrtI);
  Append(out, "channel length         [m]        : %7.1f\n", ch.L);
  Append(out, "catchment area         [km^2]     : %7.2f\n", ch.AE);
  Append(out, "min. spec. discharge   [l/s/km^2] : %7.1f\n", ch.qSpecMin);
  Append(out, "max. spec. discharge   [l/s/km^2] : %7.1f\n", ch.qSpecMax);
  Append(out, "intervals for w-q-table[-]        : %7.0f\n", ch.tableIntervals + 1);
  Append(out, "sub-intervals (time)   [-]        : %7d  \n", subIntervals);
  Append(out, "number of sub-channels            : %7.0f\n", w.subChannels);
  Append(out, "total number of storage elements  : %7d  \n", w.storageElements + subIntervals);
  out += kRule;
  out += "  #    q      q       Q     dm    df     v      vm     vf     t   delta   Qm/Q \n";
  out += "     [mm]  l/s/km2 [m^3/s]  [m]   [m]   [m/s]  [m/s]  [m/s]  [h]  [Int]   [1/1]\n";
  out += kRule;
  const int rows = static_cast<int>(ch.tableIntervals + 1);
  for (int r = 1; r <= rows; ++r) {
    const auto x = static_cast<std::size_t>(r);
    Append(out, "%3d  %5.3f %6.1f %7.2f  %5.2f %5.2f %5.2f  %5.2f  %5.2f  %5.2f  %3d   %5.3f\n", r, w.qmm[x], w.q[x],
           w.Q[x], w.dm[x], w.df[x], w.v[x], w.vm[x], w.vf[x], w.t[x], w.delta[x], w.floodShare[x]);
  }
  return out;
}

void routingclass::WriteWQTables() {
  for (int i = 1; i <= ChannelCount(); ++i) {
    const std::string name = TableFileName(i);
    // Written into the working folder, where an output of a run whose output folder it is may
    // name the same file.
    FileClaims::ClaimOutput(name, name, "routing_model", "water level-discharge tables", ControlFilePath(), *logger);
    std::string reason;
    FilePtr file(OutputFile::Open(name, "w", reason));
    // The table only informs the user; the routing does not read it back.
    if (!file) {
      *logger << "WARNING: error opening file " << name << ": " << reason << " (check user rights or disk space)"
              << "[end-entry]";
      continue;
    }
    const std::string text = TableText(i);
    if (std::fwrite(text.data(), 1, text.size(), file.get()) != text.size()) {
      *logger << "WARNING: error writing file " << name << " (check user rights or disk space)"
              << "[end-entry]";
    }
  }
}
