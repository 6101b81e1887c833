#include "reader_entry_points.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "framework/diagnostics_log.h"
#include "framework/expression_parser.h"
#include "framework/gif_image_reader.h"
#include "framework/grid_store.h"
#include "framework/matrix.h"
#include "framework/model_object.h"
#include "meteo/grid_list_file.h"
#include "meteo/station_file.h"
#include "count_and_state_entry_points.h"
#include "model_entry_points.h"
#include "setup/defaultini.h"
#include "setup/irrigation_table_reader.h"
#include "setup/landuse_table_reader.h"
#include "setup/multilayer_landuse_table_reader.h"
#include "setup/soil_table_reader.h"
#include "surface/silting_up_cell.h"

namespace fuzz_entry {
namespace {

const ModelDate kStart{0, 1, 1, 2000};  // hour, day, month, year
constexpr std::int64_t kNoEnd = DateKey(2100, 1, 1, 0);
constexpr int kMaxRecords = 1000;

// A log whose messages are dropped.
struct QuietLog {
  std::ostringstream console;
  DiagnosticsLog log{"/dev/null", DIAG_FATAL, console};
};

// The code f stops with; a text thrown by the GIF reader counts as 22.
template <typename F>
int CodeOf(F&& f) {
  try {
    f();
  } catch (int code) {
    return code;
  } catch (const std::string&) {
    return 22;
  }
  return 0;
}

// The geometry of the grid fixtures: 4 x 3 cells of 100 at (1000.5, 2000.25).
void SetGeometry(modelobject& o, GridStore& store) {
  o.ModuleName = "fuzz";
  o.ncols = 4;
  o.nrows = 3;
  o.xllcorner = 1000.5;
  o.yllcorner = 2000.25;
  o.cellsize = 100;
  o.nodata = -9999;
  o.Store = &store;
  o.SetGifGeometry(1000, 2000, 100, nullptr);
}

int ReadGridFile(const std::string& path) {
  QuietLog q;
  GridStore store;
  modelobject o(&q.log, "control.ini");
  SetGeometry(o, store);
  Matrix target;
  return CodeOf([&] { o.ReadGrid(path, target, 0, true, false, 0, false, true); });
}

// The zone grid's header as the set-up reads it, against the grid reader. A header the set-up
// takes must read as a grid of its own geometry: never refused as differing from itself (code 24),
// at most for its cells (22). A header the set-up refuses, the grid reader refuses with the same
// code whatever the model grid (a GIF aside: it has no header, and the grid reader lays it onto the
// model grid). A disagreement aborts: that is the finding.
int ReadZoneGridHeader(const std::string& path) {
  QuietLog q;
  GridStore store;
  int code = 0;
  defaultini setup(code, &q.log, "control.ini", nullptr, 0, defaultini::kModelVariant, &store);
  if (code != 0) return code;
  store[1].FileName = path;
  int columns = 0;
  int rows = 0;
  double x = 0;
  double y = 0;
  double cell_size = 0;
  double nodata_value = 0;
  const int header = CodeOf([&] { setup.ReadGridHeader(columns, rows, x, y, cell_size, nodata_value); });

  modelobject o(&q.log, "control.ini");
  SetGeometry(o, store);
  if (header == 0) {
    o.ncols = columns;
    o.nrows = rows;
    o.xllcorner = x;
    o.yllcorner = y;
    o.cellsize = cell_size;
    o.nodata = nodata_value;
  }
  Matrix target;
  const int grid = CodeOf([&] { o.ReadGrid(path, target, 0, true, false, 0, false, true); });

  std::string start(4, '\0');
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    start.resize(std::fread(start.data(), 1, start.size(), f));
    std::fclose(f);
  }
  const bool gif = start == "GIF8";
  if (header == 0 && grid != 0 && grid != 22) std::abort();
  if (header != 0 && !gif && grid != header) std::abort();
  return header != 0 ? header : grid;
}

int ReadStackFile(const std::string& path) {
  QuietLog q;
  GridStore store;
  modelobject o(&q.log, "control.ini");
  SetGeometry(o, store);
  Matrix3D target;
  return CodeOf([&] { o.ReadStack(path, target, true); });
}

int ReadGif(const std::string& path) {
  return CodeOf([&] {
    GifImageReader reader(path);
    int width = 0;
    int height = 0;
    reader.ReadScreenSize(width, height);
    Matrix raster(1, height, width);
    reader.Decode(raster);
  });
}

int ReadStationFile(const std::string& path) {
  QuietLog q;
  return CodeOf([&] {
    StationFile f(&q.log, "fuzz", path, 0, 999);
    f.ReadStationDescription();
    f.FindStartDate(kStart);
    bool finished = false;
    for (int k = 0; k < kMaxRecords && !finished; ++k) f.NextStationRecord(kNoEnd, finished);
  });
}

int ReadGridList(const std::string& path) {
  QuietLog q;
  return CodeOf([&] {
    GridListFile f(&q.log, "fuzz", path, 0, 999);
    f.ReadStationDescription();
    f.FindStartDateGridList(kStart);
    bool finished = false;
    for (int k = 0; k < kMaxRecords && !finished; ++k) f.NextGridName(kNoEnd, finished);
  });
}

int ReadLanduse(const std::string& path) {
  QuietLog q;
  modelobject o(&q.log, path);
  std::vector<LanduseRecord> table;
  return CodeOf([&] { ReadLanduseTable(o, 2, table); });
}

int ReadMultilayerLanduse(const std::string& path) {
  QuietLog q;
  modelobject o(&q.log, path);
  std::vector<MultilayerLanduseRecord> table;
  return CodeOf([&] { ReadMultilayerLanduseTable(o, 2, table); });
}

int ReadSoil(const std::string& path) {
  QuietLog q;
  modelobject o(&q.log, path);
  return CodeOf([&] { SoilTableReader(&q.log).ReadSoilTable(o); });
}

int ReadIrrigationRules(const std::string& path) {
  QuietLog q;
  modelobject o(&q.log, path);
  IrrigationTable table;
  return CodeOf([&] { ReadIrrigation(o, 2, table); });
}

// Section "[values]": a number, an integer, a pair of numbers and a word.
int ReadControlValues(const std::string& path) {
  QuietLog q;
  modelobject o(&q.log, path);
  return CodeOf([&] {
    o.FindSection("[values]", true);
    double number = 0;
    int integer = 0;
    double first = 0;
    double second = 0;
    std::string word;
    o.ReadValue(o.ControlFile(), "%lf", &number, "number");
    o.ReadValue(o.ControlFile(), "%d", &integer, "integer");
    o.ReadValuePair(o.ControlFile(), "%lf%lf", &first, &second, "pair");
    o.ReadValue(o.ControlFile(), "%s", &word, "word");
  });
}

// Every line of the file is an expression, evaluated in turn with one parser and one variable
// list (as silting-up evaluates its expressions); the parser returns its failures as text.
int ReadExpressions(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  ParserVariables variables;
  ExpressionParser parser;
  parser.Init(&variables);
  for (std::string line; std::getline(in, line);) parser.Evaluate(line);
  return 0;
}

// Silting-up's expressions (method 3), one per line, over the input variables of a cell, each
// judged as the cell loop judges it: the loop goes on only past a taken result. What the checks
// promise must hold after every evaluation, else the harness aborts (a finding): every variable of
// the list is finite; a taken result reads "Ans = ", its answer is finite, and every quantity
// (V, W, X, Y, Z) the list holds is 0 or more. 0 when every line was taken, 403 at the first that
// was not.
int JudgeExpressionResults(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  ParserVariables variables;
  ExpressionParser parser;
  parser.Init(&variables);
  // A grassland cell of the demo: the parametric crust's parameters, its grain sizes, 2 mm/h of
  // rain for a day.
  const std::pair<const char*, double> inputs[] = {
      {"A", 65},   {"B", 12.2}, {"C", 0.52},  {"D", -0.64}, {"E", 0.013},  {"F", -1.03}, {"G", 0.7},
      {"H", -0.19}, {"I", 0},   {"J", 0},     {"K", 0.021}, {"L", 0.3333}, {"M", 0.3334}, {"N", 0.3333},
      {"O", 12},   {"P", 2},    {"Q", 350.5}, {"R", 1440}};
  for (const auto& [name, value] : inputs) variables.Set(name, value);
  const auto promise = [](bool kept) {
    if (!kept) std::abort();
  };
  for (std::string line; std::getline(in, line);) {
    parser.Evaluate(line);
    const silting_up::ExpressionResult judged = silting_up::JudgeExpressionResult(parser);
    for (int v = 0; v < static_cast<int>(variables.Count()); ++v) {
      double value = 0;
      promise(variables.ValueAt(v, value) && std::isfinite(value));
    }
    if (judged != silting_up::ExpressionResult::kTaken) return 403;
    promise(parser.ResultText().rfind("Ans = ", 0) == 0 && std::isfinite(parser.Answer()));
    for (const char* quantity : {"V", "W", "X", "Y", "Z"}) {
      double value = 0;
      promise(!variables.Get(quantity, value) || silting_up::AllowedQuantityValue(value));
    }
  }
  return 0;
}

}  // namespace

const std::vector<Reader>& Readers() {
  static const std::vector<Reader> readers = {
      {"grid", ReadGridFile},
      {"zone_grid_header", ReadZoneGridHeader},
      {"stack", ReadStackFile},
      {"gif", ReadGif},
      {"station_file", ReadStationFile},
      {"grid_list", ReadGridList},
      {"landuse_table", ReadLanduse},
      {"multilayer_landuse_table", ReadMultilayerLanduse},
      {"soil_table", ReadSoil},
      {"irrigation_table", ReadIrrigationRules},
      {"control_values", ReadControlValues},
      {"expression", ReadExpressions},
      {"expression_results", JudgeExpressionResults},
      {"routing_network", BuildRoutingNetwork},
      {"operation_rule", ReadOperationRule},
      {"snow_state", ReadSnowState},
      {"unsatzon_state", ReadUnsatzonState},
      {"preprocessor", PreprocessControl},
      {"general_sections", ReadGeneralSections},
      {"groundwater_section", ReadGroundwaterSection},
      {"surface_routing_state", ReadSurfaceRoutingState},
      {"meteo_sections", RunDemoMeteoSections},
      {"setup_sections", RunDemoSetupSections},
      {"soil_sections", RunDemoSoilSections},
      {"surface_sections", RunDemoSurfaceSections},
      {"routing_sections", RunDemoRoutingSections},
      {"external_gw_table", RunDemoExternalGWTable},
  };
  return readers;
}

const Reader* FindReader(const std::string& name) {
  for (const Reader& r : Readers()) {
    if (name == r.name) return &r;
  }
  return nullptr;
}

}  // namespace fuzz_entry
