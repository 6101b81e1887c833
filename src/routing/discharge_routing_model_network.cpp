// The second pass over the routing descriptions: one routing stretch per description, its channels
// and inflows, and the network arrays (routing order, downstream links, stretch of every TG).
#include <array>
#include <cctype>
#include <iterator>
#include <sstream>

#include "framework/diagnostics_log.h"
#include "framework/general_settings.h"
#include "framework/grid_store.h"
#include "framework/original_line_numbers.h"
#include "framework/text_tools.h"
#include "framework/text_file_reading.h"
#include "framework/unjudged_numbers.h"
#include "framework/value_range.h"
#include "routing/description_stream.h"
#include "routing/discharge_routing_model.h"
#include "routing/routing_description_reader.h"

namespace {

// Characters that end the "&" codes behind the main code of a SUMTRIB element.
const char* const kAmpersandEnd = " (k";
// Characters of a description shown in a message.
constexpr std::size_t kShownDescription = 200;

// Code 17 when the number just read from d is followed directly by a comma and a digit: "L = 2200,5"
// would be read as 2200 ("kh = 6, kv = 24" and "kh = 6,kv" are separators).
void RefuseCommaInDescription(DiagnosticsLog& log, const DescriptionStream& d, int number, const std::string& what) {
  const std::string& text = d.Text();
  const std::size_t at = d.Position();
  if (!DecimalCommaFollows(text.c_str() + at)) return;
  std::size_t begin = at;
  while (begin > 0 && text[begin - 1] != ' ' && text[begin - 1] != '=') --begin;
  std::size_t end = at + 1;
  while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
  log << "FATAL: error in control file, routing description " << number << ": " << what << " is written \""
      << text.substr(begin, end - begin) << "\", a number with a decimal comma; write it with a decimal point"
      << "[end-entry]";
  throw 17;
}

// Where the element "<kind> <code>" of routing description number stands in the control file at
// path: "line N of <file>: \"<line>\"" (the user's line and file), empty when it is not found. The
// descriptions are the lines holding "TG" after "[routing_model]", in their order.
std::string ElementPlace(const std::string& path, int number, const std::string& kind, int code) {
  FilePtr file(std::fopen(path.c_str(), "r"));
  if (!file) return "";
  const std::string element = (kind == "&" ? kind : kind + " ") + std::to_string(code);
  std::string line;
  long line_number = 0;
  bool in_section = false;
  int descriptions = 0;
  while (ReadLine(file.get(), line)) {
    ++line_number;
    if (!in_section) {
      in_section = line.find("[routing_model]") != std::string::npos;
      continue;
    }
    if (line.find("TG") != std::string::npos) ++descriptions;
    if (descriptions > number) break;
    if (descriptions < number) continue;
    const std::size_t at = line.find(element);
    if (at == std::string::npos) continue;
    const std::size_t after = at + element.size();
    if (after < line.size() && std::isdigit(static_cast<unsigned char>(line[after]))) continue;
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
    return "line " + std::to_string(OriginalLineNumbers::Of(path, line_number)) + " of " +
           OriginalLineNumbers::FileOf(path) + ": \"" + line + "\"";
  }
  return "";
}

}  // namespace

void abflussmodellklasse::BuildNetwork() {
  FindSection("[" + ModuleName + "]", true);
  std::FILE* file = ControlFile();
  for (int i = 0; i < gaugeCount + 7; ++i) {
    std::string skipped;
    if (!::ReadLine(file, skipped) && std::feof(file)) {
      *logger << "FATAL: error searching the second time for routing descriptions\n"
                 "the first run was ok., but not the second"
              << "[end-entry]";
      throw kDescriptionEnd;
    }
  }
  RoutingDescriptionReader reader(file, *logger);
  reader.Start();
  std::string text;
  int number = 0;
  // The entry comes before the description is joined, so that a line too long or an end of file
  // inside it is reported after the number of the description it belongs to.
  while (number < stretchCount && reader.HasNext()) {
    *logger << "reading routing description " << number + 1 << "[end-entry]";
    ++number;
    reader.Next(text, number);
    BuildStretch(text, number);
  }
  // Both passes find descriptions by the same rules; a shortfall would leave stretches unbuilt.
  if (number < stretchCount) {
    *logger << "FATAL: error searching the second time for routing descriptions\n"
               "the first run was ok., but not the second"
            << "[end-entry]";
    throw kDescriptionEnd;
  }
  CheckForCycles();
  CheckUpstreamFirst();
  WarnUnroutedSubbasins();
}

int abflussmodellklasse::TributaryIndex(int code, int number, const char* kind, const std::string& tail) {
  const int index = code >= 0 && code < static_cast<int>(Subbasins.code_map.size()) && code <= Subbasins.max_code
                        ? Subbasins.code_map[static_cast<std::size_t>(code)]
                        : 0;
  if (index < 1 || index > Subbasins.count) {
    // The element as written: "SUMTRIB &" stands for a code joined with "&".
    const std::string written = std::string(kind) == "SUMTRIB &" ? "&" : kind;
    const std::string place = ElementPlace(ControlFilePath_, number, written, code);
    const int zone_grid = Store ? Store->IndexOf("zonegrid_soilmodel") : 0;
    const std::string grid_file =
        zone_grid > 0 ? (*Store)[zone_grid].FileName.value_or("zonegrid_soilmodel") : "zonegrid_soilmodel";
    *logger << "FATAL: there cant be a tributary with code " << code << " for no subbasin (according to zones)" << tail
            << "(routing description " << number << ", " << kind << ")"
            << "\nthere is no subbasin with code " << code << " in the zone grid " << grid_file
            << " (zonegrid_soilmodel), but " << kind << " " << code << " of routing description " << number
            << " in [routing_model] names it" << (place.empty() ? std::string() : " at " + place)
            << "[end-entry]";
    throw kBadCode;
  }
  return index;
}

void abflussmodellklasse::LinkTributary(int index, int tg_index, int number) {
  std::vector<int>& order = RoutingTarget[0];
  std::size_t free = 1;
  while (free < order.size() && order[free] > 0) ++free;
  if (free >= order.size()) {
    *logger << "FATAL: routing description " << number << ": more tributaries than "
            << static_cast<long>(order.size()) - 1 << " (twice the number of subbasins) in the routing network"
            << "[end-entry]";
    throw kBadCode;
  }
  order[free] = index;
  RoutingTarget[1][static_cast<std::size_t>(index)] = tg_index;
}

void abflussmodellklasse::ReadChannelValues(DescriptionStream& d, ChannelGeometry::Values& values, int number,
                                            const char* kind, int code) {
  // The ten values by name (kh, kv, Bh, Bv, Th, Mh, Mv, I, L, AE).
  constexpr const char* kNames[] = {"kh", "kv", "Bh", "Bv", "Th", "Mh", "Mv", "I", "L", "AE"};
  static_assert(std::size(kNames) == std::tuple_size_v<ChannelGeometry::Values>);
  // Each value is noted until it is judged by its row (framework/unjudged_numbers.h).
  const std::string entry = "routing description " + std::to_string(number) + ", " + kind + " " + std::to_string(code);
  for (std::size_t k = 0; k < values.size(); ++k) {
    if (!d.NextValue(values[k])) {
      *logger << "FATAL: routing description " << number << ": value " << static_cast<int>(k) + 1 << " of " << kind
              << " " << code << " not found (ten numbers, each after a \"=\", are needed)"
              << "[end-entry]";
      throw kBadCode;
    }
    RefuseCommaInDescription(*logger, d, number,
                       "value " + std::to_string(k + 1) + " of " + kind + " " + std::to_string(code));
    UnjudgedNumbers::NoteField("[routing_model]", entry, kNames[k]);
  }
  // Every value by its row (0 or less takes the default, which its row allows): Manning's n
  // written in place of a Strickler coefficient gives a channel a hundred times too slow, a length
  // in km one a thousand times too short.
  for (std::size_t k = 0; k < values.size(); ++k) {
    const char* name = kNames[k];
    UnjudgedNumbers::NoteFieldJudged("[routing_model]", entry, name);
    if (!(values[k] > 0)) continue;
    const RangeVerdict verdict = JudgeValue(ValueRangeOf("[routing_model]", name), values[k]);
    if (verdict.level == RangeLevel::kUsual) continue;
    const bool fatal = verdict.level == RangeLevel::kImpossible;
    *logger << (fatal ? "FATAL: " : "WARNING: ") << "routing description " << number << ", value " << k + 1 << " of "
            << kind << " " << code << ": " << verdict.text << "[end-entry]";
    if (fatal) throw kBadCode;
  }
}

void abflussmodellklasse::BuildStretch(const std::string& text, int number) {
  StretchCounts counts;
  counts.ol = CountOL(text);
  counts.sumtrib = CountSUMTRIB(text);
  counts.ampersand = CountAmpersand(text);
  counts.zl = CountZL(text);
  counts.al = CountAL(text);
  counts.sp = CountSP(text);

  DescriptionStream d(text);
  int tg_code = 0;
  d.Skip("TG");
  if (!d.ReadInt(tg_code)) {
    *logger << "FATAL: routing description " << number << ": no subbasin code after \"TG\""
            << "[end-entry]";
    throw kBadCode;
  }
  const int tg_index =
      tg_code >= 0 && tg_code <= Subbasins.max_code && tg_code < static_cast<int>(Subbasins.code_map.size())
          ? Subbasins.code_map[static_cast<std::size_t>(tg_code)]
          : 0;
  if (tg_index < 1 || tg_index > Subbasins.count) {
    *logger << "FATAL: there is no subbasin with code " << tg_code << "\n(routing description " << number << ": \""
            << text.substr(0, kShownDescription) << (text.size() > kShownDescription ? " ..." : "") << "\")"
            << "[end-entry]";
    throw kBadCode;
  }
  double tg_area = 0;
  double tg_factor = 0;
  const std::string tg_what = "a value of TG " + std::to_string(tg_code);
  const bool area_read = d.NextValue(tg_area);
  if (area_read) RefuseCommaInDescription(*logger, d, number, tg_what);
  if (!area_read || !d.NextValue(tg_factor)) {
    *logger << "FATAL: routing description " << number << ": the two values of TG " << tg_code
            << " not found (each a number after a \"=\")"
            << "[end-entry]";
    throw kBadCode;
  }
  RefuseCommaInDescription(*logger, d, number, tg_what);
  // Both divide the outflow at the outlet when it is converted to m3/s.
  if (!(tg_area > 0) || !(tg_factor > 0)) {
    *logger << "FATAL: routing description " << number << ": TG " << tg_code << ": the area (" << tg_area
            << " km2) and the factor (" << tg_factor << ") must both be greater than 0"
            << "[end-entry]";
    throw kBadCode;
  }

  StretchSharedData shared;
  shared.control_file_path = ControlFilePath_;
  shared.input_directory = InitialStateDirectory;
  shared.output_directory = DefaultOutputDirectory;
  shared.subbasins = &Subbasins;
  shared.abfrel = &Abfrel;
  shared.time_step_min = TimeInterval;
  shared.hours_to_step_end = hours_to_step_end;
  shared.tracer_count = TracerCount;
  shared.tracers = Tracers;
  shared.store = Store;
  shared.registry = Registry;
  shared.lake_switch = lakeSwitch;
  shared.state_read_mode = StateReadMode;
  shared.row_bounds = Bounds;
  shared.n_cols = ncols;
  shared.n_rows = nrows;
  shared.cell_size = cellsize;
  shared.no_data = nodata;
  int code = 0;
  stretches[static_cast<std::size_t>(number)] =
      std::make_unique<routingclass>(code, logger, shared, tg_code, tg_area, tg_factor, counts);
  if (code != 0) throw code;
  RoutingTarget[2][static_cast<std::size_t>(tg_index)] = number;
  routingclass& stretch = *stretches[static_cast<std::size_t>(number)];

  int element = 0;
  ParseTributaries(d, stretch, number, element);
  ParseSumtribs(d, stretch, number, element);
  ParseInflows(d, stretch, number, element);
  d.Rewind();
  for (int a = 1; a <= counts.al; ++a) stretch.SetAblaufModus(++element, d, SubIntervals, StartDate);
  d.Rewind();
  for (int m = 1; m <= counts.sp; ++m) stretch.SetSpeicherParams(++element, d, SubIntervals);
  // A stretch of its TG alone still carries the TG's own runoff to the outlet.
  if (stretch.outletFlow.empty()) {
    stretch.subIntervals = SubIntervals;
    stretch.AllocateOutletFlow(SubIntervals);
  }
}

void abflussmodellklasse::ParseTributaries(DescriptionStream& d, routingclass& stretch, int number, int& element) {
  const int tg_index = stretch.IndexOf(stretch.tgCode);
  for (int i = 1; i <= stretch.nOL; ++i) {
    ++element;
    tributaryList.fill(0);
    int code = 0;
    if (!d.Skip("OL") || !d.ReadInt(code)) {
      *logger << "FATAL: routing description " << number << " (TG " << stretch.tgCode
              << "): no tributary code after \"OL\" of element " << element << " (counted " << stretch.nOL
              << " times \"OL\")"
              << "[end-entry]";
      throw kBadCode;
    }
    const int index = TributaryIndex(code, number, "OL", "\n");
    if (code == stretch.tgCode) {
      *logger << "FATAL: subbasin " << stretch.tgCode << ": code of tributary " << element << " (" << code
              << ") is equal to subbasin code!\nIt is not allowed to rout the outflow of a subbasin back into \n"
                 "the same subbasin. Use a reservoir instead.\n"
              << "[end-entry]";
      throw kBadCode;
    }
    ChannelGeometry::Values values{};
    ReadChannelValues(d, values, number, "OL", code);
    stretch.SetChannelParams(element, code, std::vector<int>(tributaryList.begin(), tributaryList.end()), SubIntervals,
                             observedInflowMode, values, qSpecMin, qSpecMax, tableIntervals);
    LinkTributary(index, tg_index, number);
  }
}

void abflussmodellklasse::ParseSumtribs(DescriptionStream& d, routingclass& stretch, int number, int& element) {
  const int tg_index = stretch.IndexOf(stretch.tgCode);
  d.Rewind();
  for (int i = 1; i <= stretch.nSUMTRIB; ++i) {
    ++element;
    tributaryList.fill(0);
    int code = 0;
    if (!d.Skip("SUMTRIB") || !d.ReadInt(code)) {
      *logger << "FATAL: routing description " << number << " (TG " << stretch.tgCode
              << "): no tributary code after \"SUMTRIB\" of element " << element << "[end-entry]";
      throw kBadCode;
    }
    const int index = TributaryIndex(code, number, "SUMTRIB", "");
    if (code == stretch.tgCode) {
      *logger << "FATAL: subbasin " << stretch.tgCode << ": code of tributary " << element << " (" << code
              << ") is equal to subbasin code!\nIt is not allowed to rout the outflow of a subbasin back into \n"
                 "the same subbasin. Use a reservoir instead."
              << "[end-entry]";
      throw kBadCode;
    }
    LinkTributary(index, tg_index, number);

    // The "&" codes stand directly behind the main code, up to the first blank, "(" or "k".
    const std::string& text = d.Text();
    const std::size_t begin = d.Position();
    std::size_t end = text.find_first_of(kAmpersandEnd, begin);
    if (end == std::string::npos) end = text.size();
    DescriptionStream group(text.substr(begin, end - begin));
    int k = 0;
    while (group.Skip("&")) {
      ++k;
      int member = 0;
      if (!group.ReadInt(member)) {
        *logger << "FATAL: routing description " << number << " (TG " << stretch.tgCode << "): SUMTRIB " << code
                << ": no subbasin code after \"&\" number " << k << "[end-entry]";
        throw kBadCode;
      }
      if (k >= kTributaryListSize) {
        *logger << "FATAL: routing description " << number << " (TG " << stretch.tgCode << "): SUMTRIB " << code
                << " joins more than " << kTributaryListSize - 1 << " subbasins with \"&\""
                << "[end-entry]";
        throw kBadCode;
      }
      const int member_index = TributaryIndex(member, number, "SUMTRIB &", "");
      if (member == stretch.tgCode) {
        *logger << "FATAL: subbasin " << stretch.tgCode << ": code of tributary " << element << " (" << code << "&"
                << member
                << ") is equal to subbasin code!\nIt is not allowed to rout the outflow of a subbasin "
                   "back into \nthe same subbasin. Use a reservoir instead."
                << "[end-entry]";
        throw kBadCode;
      }
      tributaryList[static_cast<std::size_t>(k)] = member;
      LinkTributary(member_index, tg_index, number);
      tributaryList[0] += 1;
    }
    ChannelGeometry::Values values{};
    ReadChannelValues(d, values, number, "SUMTRIB", code);
    stretch.SetChannelParams(element, code, std::vector<int>(tributaryList.begin(), tributaryList.end()), SubIntervals,
                             observedInflowMode, values, qSpecMin, qSpecMax, tableIntervals);
  }
}

void abflussmodellklasse::ParseInflows(DescriptionStream& d, routingclass& stretch, int number, int& element) {
  d.Rewind();
  for (int j = 1; j <= stretch.nZL; ++j) {
    ++element;
    tributaryList.fill(0);
    int inflow = 0;
    if (!d.Skip("ZL") || !d.ReadInt(inflow)) {
      *logger << "FATAL: routing description " << number << " (TG " << stretch.tgCode
              << "): no inflow number after \"ZL\" of element " << element << "[end-entry]";
      throw kBadInflow;
    }
    if (inflow > totalZL) {
      *logger << "FATAL: there is/are only " << totalZL << " inflow(s) for the entire basin,\n"
              << " but the codes ranges from 1 to at least " << inflow << "! in " << ModuleName << "[end-entry]";
      throw kBadInflow;
    }
    // Inflow z takes slot n + z of the flow arrays; a number below 1 would take a subbasin's slot.
    if (inflow < 1) {
      *logger << "FATAL: routing description " << number << " (TG " << stretch.tgCode << "): inflow number " << inflow
              << " (the inflows are numbered from 1 to " << totalZL << ")"
              << "[end-entry]";
      throw kBadInflow;
    }
    std::string mode_word;
    d.NextWord(mode_word);
    int mode = 0;
    std::string file_name;
    int start_row = 0;
    int column = 0;
    double value = 0;
    bool complete = true;
    if (mode_word == "constant") {
      mode = routingclass::kConstant;
      complete = d.ReadNumber(value);
    } else if (mode_word == "extern") {
      mode = routingclass::kExtern;
      complete = d.ReadWord(file_name) && d.ReadInt(start_row) && d.ReadInt(column);
    } else if (mode_word == "intern") {
      mode = routingclass::kIntern;
    } else {
      *logger << "FATAL: the modus \"" << mode_word << "\" is not supported for inflow " << inflow << "[end-entry]";
      throw kBadInflow;
    }
    if (!complete) {
      *logger << "FATAL: routing description " << number << " (TG " << stretch.tgCode << "): inflow " << inflow
              << " of mode \"" << mode_word
              << "\" is incomplete (\"constant\" needs a value, \"extern\" a file name, a start row and a column)"
              << "[end-entry]";
      throw kBadInflow;
    }
    // The water column counts the four date columns; beyond the bound the block of rows the inflow
    // table reserves would overflow, and a date column or a negative one reads as missing for ever.
    if (mode == routingclass::kExtern &&
        (column < routingclass::kFirstInflowColumn || column > routingclass::kMaxInflowColumn)) {
      *logger << "FATAL: error in control file, [" << ModuleName << "], routing description " << number << " (TG "
              << stretch.tgCode << "): inflow " << inflow << " from " << file_name << ": column " << column
              << " (the water column is counted over the whole row with year, month, day and hour, so it must be "
              << routingclass::kFirstInflowColumn << " to " << routingclass::kMaxInflowColumn << ")"
              << "[end-entry]";
      throw kSectionError;
    }
    stretch.SetInflow(element, inflow, mode, file_name, start_row, value, column, StartDate);
    ChannelGeometry::Values values{};
    ReadChannelValues(d, values, number, "ZL", inflow);
    stretch.SetChannelParams(element, inflow, std::vector<int>(tributaryList.begin(), tributaryList.end()),
                             SubIntervals, observedInflowMode, values, qSpecMin, qSpecMax, tableIntervals);
  }
}

void abflussmodellklasse::CheckUpstreamFirst() {
  const std::vector<int>& downstream = RoutingTarget[1];
  const std::vector<int>& stretch_of = RoutingTarget[2];
  for (int index = 1; index <= Subbasins.count; ++index) {
    const auto i = static_cast<std::size_t>(index);
    const int own = stretch_of[i];
    const int into = downstream[i];
    if (own <= 0 || into <= 0) continue;
    const int receiving = stretch_of[static_cast<std::size_t>(into)];
    if (receiving <= 0 || receiving > own) continue;
    const long code = static_cast<long>(Subbasins.zones[i].zone_code);
    const long tg = static_cast<long>(Subbasins.zones[static_cast<std::size_t>(into)].zone_code);
    // Routed first, the receiving stretch would take the tributary's outflow of the step before.
    *logger << "FATAL: routing description " << receiving << " (TG " << tg << ") takes the outflow of subbasin "
            << code << ", but the routing description of " << code << " (description " << own << ", TG " << code
            << ") comes after it: upstream descriptions come first in [" << ModuleName
            << "]. Move the description of TG " << code << " before that of TG " << tg << "."
            << "[end-entry]";
    throw kBadCode;
  }
}

void abflussmodellklasse::CheckForCycles() {
  const std::vector<int>& downstream = RoutingTarget[1];
  const int n = Subbasins.count;
  for (int start = 1; start <= n; ++start) {
    // More than n links from one subbasin can only mean a closed loop.
    int d = start;
    int steps = 0;
    while (d > 0 && steps <= n) {
      d = downstream[static_cast<std::size_t>(d)];
      ++steps;
    }
    if (d <= 0) continue;
    // d lies on the loop: list its members from there.
    std::ostringstream loop;
    int member = d;
    do {
      loop << static_cast<long>(Subbasins.zones[static_cast<std::size_t>(member)].zone_code) << " -> ";
      member = downstream[static_cast<std::size_t>(member)];
    } while (member != d);
    loop << static_cast<long>(Subbasins.zones[static_cast<std::size_t>(d)].zone_code);
    *logger << "FATAL: the routing network holds a cycle: subbasin " << loop.str()
            << " (each routes the outflow of the one before it; the water would be carried downstream for ever)"
            << "[end-entry]";
    throw kBadCode;
  }
}

void abflussmodellklasse::WarnUnroutedSubbasins() {
  const std::vector<int>& downstream = RoutingTarget[1];
  const std::vector<int>& stretch_of = RoutingTarget[2];
  const int zone_grid = Store ? Store->IndexOf("zonegrid_soilmodel") : 0;
  const std::string grid_file =
      zone_grid > 0 ? (*Store)[zone_grid].FileName.value_or("zonegrid_soilmodel") : "zonegrid_soilmodel";
  const double domain_km2 = Subbasins.zones.empty() ? 0.0 : Subbasins.zones[0].area_fraction;
  for (int index = 1; index <= Subbasins.count; ++index) {
    const auto i = static_cast<std::size_t>(index);
    if (downstream[i] > 0 || stretch_of[i] > 0) continue;
    const ZoneRecord& zone = Subbasins.zones[i];
    *logger << "WARNING: subbasin " << static_cast<long>(zone.zone_code) << " of the zone grid " << grid_file
            << " (zonegrid_soilmodel, " << zone.area_fraction * domain_km2 << " km2) appears in no routing "
            << "description of [" << ModuleName << "], neither as TG nor as a tributary (OL, SUMTRIB): its runoff "
            << "leaves the model"
            << "[end-entry]";
  }
}
