// Dynamic glaciers end to end on the mountain basin of tests/fixtures/snow/glacier_run: a run
// over two evaluation dates (30 September 2000 and 2001) updates the glaciers twice with the
// DEBUG volume and area lines in the log, changes the glacier grids, is the same at 1 and 4
// threads, and a run split in two through its state grids before the first date equals one long
// run. With the soil model on (control_unsatzon.ini) the run ends with a storage content file whose
// [snow_model] section holds the glacier runoff storages and the glacier list, and a run split
// before or after an evaluation date through it equals one long run.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace glacier_e2e_test {

namespace {

namespace fs = std::filesystem;

const fs::path kBasin = fs::path(FLUMO_FIXTURES) / "snow" / "glacier_run";

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

FlumoRun RunBasin(const std::string& name, const std::string& control, std::optional<fs::path> where = {}) {
  const fs::path dir = where ? *where : FreshDir("glacier_" + name);
  if (!where || !fs::exists(dir / "grids")) {
    CopyFixture("snow/glacier_run/grids", dir);
    CopyFixture("snow/glacier_run/stations", dir);
  }
  WriteFile(dir / "control.ini", control);
  return RunFlumo(dir, "control.ini");
}

TEST(GlacierRun, TwoEvaluationDatesUpdateTheGlaciersTheSameAtFourThreads) {
  const std::string control = ReadFile(kBasin / "control.ini");
  FlumoRun runs[2];
  const char* threads[2] = {"1", "4"};
  for (int k = 0; k < 2; ++k) {
    const ScopedEnv env(
        {{"OMP_NUM_THREADS", threads[k]}, {"OMP_SCHEDULE", "dynamic,1"}, {"OMP_WAIT_POLICY", "passive"}});
    runs[k] = RunBasin(std::string("threads_") + threads[k], control);
    ASSERT_EQ(runs[k].exit_status, 0) << runs[k].console;
  }
  for (const char* file : {"solid.asc", "total.asc", "mb.asc", "oldmb.asc", "gtotal.asc", "firn.stk", "qglac.tab",
                           "qice.tab", "qfirn.tab", "qsnowglac.tab", "mb1.tab", "mb2.tab", "firn.tab",
                           "nosnowglac.tab", "storage.tab"}) {
    ASSERT_TRUE(runs[0].Has(file)) << file;
    EXPECT_TRUE(runs[0].File(file) == runs[1].File(file)) << file;
  }
  const std::string diag = runs[0].File("Flumo_Diag.xml");
  EXPECT_EQ(Count(diag, "Glacierbalance"), 2u) << "once per evaluation date";
  EXPECT_EQ(Count(diag, "Old Volume:"), 4u) << "two glaciers, two dates";
  EXPECT_EQ(Count(diag, "glaciers changed, updating glaicerlist now..."), 2u);
  // The glacier melt reaches the subbasins of the glaciers in summer.
  const std::string total = runs[0].File("qglac.tab");
  EXPECT_NE(total.find("glacier_melt_total(firn+ice)__"), std::string::npos);
}

// In binary doubles and in text: state grids and stacks written as text carry every digit a double
// needs, in the first part and in the continued one.
// In binary doubles and as text: state grids and stacks written as text carry every digit a double
// needs.
TEST(GlacierRun, RestartThroughTheStateGridsEqualsOneLongRun) {
  for (const bool text : {false, true}) {
    SCOPED_TRACE(text ? "text grids" : "binary grids");
    const std::string kind = text ? "text" : "binary";
    std::string control = ReadFile(kBasin / "control.ini");
    if (!text) control = Replaced(control, "WriteAsciiGrids = 1", "WriteDoubleGrids = 1");
    const FlumoRun whole = RunBasin("restart_whole_" + kind, control);
    ASSERT_EQ(whole.exit_status, 0) << whole.console;

    const fs::path dir = FreshDir("glacier_restart_parts_" + kind);
    const std::string first_control =
        Replaced(control, "24          # end hour\n5           # end day\n10          # end month\n2001",
                 "24\n20\n9\n2000");
    const FlumoRun first = RunBasin("restart_first_" + kind, first_control, dir);
    ASSERT_EQ(first.exit_status, 0) << first.console;
    std::string second_control =
        Replaced(control, "12          # start hour\n1           # start day\n9           # start month",
                 "12\n21\n9");
    second_control = Replaced(second_control, "0           # readgrid: cold start", "1           # readgrid");
    second_control = Replaced(second_control, "0           # read grid parameter: cold start", "1");
    const FlumoRun second = RunBasin("restart_second_" + kind, second_control, dir);
    ASSERT_EQ(second.exit_status, 0) << second.console;
    for (const char* file : {"solid.asc", "liquid.asc", "total.asc", "mb.asc", "oldmb.asc", "gsolid.asc",
                             "gliquid.asc", "gtotal.asc", "firn.stk"}) {
      EXPECT_TRUE(second.File(file) == whole.File(file)) << file;
    }
  }
}

// The glacier-soil variant split at the end of 'end' (day, month, year lines) and continued the
// next day from the storage content file, the state grids and the glacier grids of the first part.
struct SplitRun {
  FlumoRun whole, first, second;
  std::string first_diag, first_state;  // the second part overwrites them in the shared folder
};

const std::string kWholeEnd = "24          # end hour\n5           # end day\n10          # end month\n2001";
const std::string kWholeStart = "12          # start hour\n1           # start day\n9           # start month\n2000";

// Grids in binary doubles, or as text (text: the state grids carry every digit a double needs).
std::string UnsatzonControl(bool text = false) {
  const std::string control = ReadFile(kBasin / "control_unsatzon.ini");
  return text ? control : Replaced(control, "WriteAsciiGrids = 1", "WriteDoubleGrids = 1");
}

std::string SecondPart(std::string control, const std::string& start) {
  control = Replaced(control, kWholeStart, start);
  control = Replaced(control, "0           # readgrid: cold start", "1           # readgrid");
  control = Replaced(control, "0           # read grid parameter: cold start", "1");
  control = Replaced(control, "0           # read mode: cold start", "1           # read mode: warm start");
  control = Replaced(control, "grids/glacier.asc GlacierizedCells", "glacier_end.asc GlacierizedCells");
  return Replaced(control, "grids/codes.asc GlacierCodes", "codes_end.asc GlacierCodes");
}

SplitRun RunSplit(const std::string& name, const std::string& first_end, const std::string& second_start,
                  bool text = false) {
  SplitRun r;
  const std::string control = UnsatzonControl(text);
  r.whole = RunBasin(name + "_whole", control);
  EXPECT_EQ(r.whole.exit_status, 0) << r.whole.console;
  const fs::path dir = FreshDir("glacier_" + name + "_parts");
  r.first = RunBasin(name + "_first", Replaced(control, kWholeEnd, first_end), dir);
  EXPECT_EQ(r.first.exit_status, 0) << r.first.console;
  r.first_diag = r.first.File("Flumo_Diag.xml");
  r.first_state = r.first.File("state.txt_0");
  r.second = RunBasin(name + "_second", SecondPart(control, second_start), dir);
  EXPECT_EQ(r.second.exit_status, 0) << r.second.console;
  return r;
}

// The [snow_model] section of a storage content file, up to its empty line.
std::string SnowSection(const std::string& state) {
  const std::size_t at = state.find("[snow_model]");
  if (at == std::string::npos) return "";
  const std::size_t end = state.find("\n\n", at);
  return state.substr(at, end == std::string::npos ? std::string::npos : end + 1 - at);
}

// The entries of the yearly update that name a glacier's old and new volume and area.
std::vector<std::string> VolumeLines(const std::string& diag) {
  std::vector<std::string> out;
  for (std::size_t at = diag.find("Old Volume:"); at != std::string::npos; at = diag.find("Old Volume:", at + 1)) {
    const std::size_t end = diag.find("New Area:", at);
    out.push_back(diag.substr(at, diag.find('\n', end) - at));
  }
  return out;
}

// Glacier code, volume and area: saved in a state section, or logged as old values by an update.
struct Saved {
  int code = 0;
  double volume = 0, area = 0;
};

std::vector<Saved> SavedGlaciers(const std::string& state) {
  std::vector<Saved> out;
  std::istringstream lines(SnowSection(state));
  for (std::string line; std::getline(lines, line);) {
    Saved g;
    int subbasin = 0;
    if (line.find("(glacier code,") != std::string::npos &&
        std::sscanf(line.c_str(), "%d %d %lf %lf", &g.code, &subbasin, &g.volume, &g.area) == 4) {
      out.push_back(g);
    }
  }
  return out;
}

std::vector<Saved> LoggedOldValues(const std::string& diag) {
  std::vector<Saved> out;
  for (const std::string& entry : VolumeLines(diag)) {
    Saved g;
    g.volume = std::stod(entry.substr(entry.find("Old Volume:") + 12));
    g.area = std::stod(entry.substr(entry.find("Old Area:") + 10));
    out.push_back(g);
  }
  return out;
}

// The value rows of a statistics table agree to its decimals (the storages of the state section
// carry six decimals).
void ExpectTailRowsNear(const std::string& whole, const std::string& part, double tolerance, const char* what) {
  const auto long_rows = TableValues(whole);
  const auto part_rows = TableValues(part);
  ASSERT_FALSE(part_rows.empty()) << what;
  ASSERT_GE(long_rows.size(), part_rows.size()) << what;
  const std::size_t offset = long_rows.size() - part_rows.size();
  for (std::size_t k = 0; k < part_rows.size(); ++k) {
    ASSERT_EQ(part_rows[k].size(), long_rows[offset + k].size()) << what;
    for (std::size_t z = 0; z < part_rows[k].size(); ++z) {
      EXPECT_NEAR(part_rows[k][z], long_rows[offset + k][z], tolerance) << what << " row " << k << " zone " << z;
    }
  }
}

const char* const kGlacierStateFiles[] = {"glacier_end.asc", "codes_end.asc", "solid.asc", "liquid.asc",
                                          "total.asc",       "mb.asc",        "oldmb.asc", "gsolid.asc",
                                          "gliquid.asc",     "gtotal.asc",    "firn.stk"};

TEST(GlacierRun, SoilModelOnWritesTheSnowSectionWithStoragesAndGlacierList) {
  const FlumoRun run = RunBasin("unsatzon_state", ReadFile(kBasin / "control_unsatzon.ini"));
  ASSERT_EQ(run.exit_status, 0) << run.console;
  ASSERT_TRUE(run.Has("state.txt_0"));
  const std::string section = SnowSection(run.File("state.txt_0"));
  std::istringstream lines(section);
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line, "[snow_model]");
  std::getline(lines, line);
  EXPECT_EQ(line, "3 (number of subasins)");
  // Subbasins 1 and 2 hold the glaciers: their ice and firn storages are filled after two summers
  // (without snow evaporation the firn of subbasin 2 still covers its ice at the end).
  for (int i = 1; i <= 3; ++i) {
    double glacier_runoff = 0;
    for (const char* label : {"Qice_slr", "Qfirn_slr", "Qsnow_slr"}) {
      std::getline(lines, line);
      EXPECT_EQ(line.rfind(std::to_string(i) + "\t", 0), 0u) << line;
      EXPECT_NE(line.find(std::string("(TG code and ") + label + " value)"), std::string::npos) << line;
      if (std::string(label) != "Qsnow_slr") glacier_runoff += std::stod(line.substr(2));
    }
    if (i < 3) {
      EXPECT_GT(glacier_runoff, 0) << "subbasin " << i;
    }
  }
  std::getline(lines, line);
  EXPECT_EQ(line, "2 (number of glaciers: code, subbasin, volume and area after the last update)");
  for (int code = 1; code <= 2; ++code) {
    std::getline(lines, line);
    int stored_code = 0, subbasin = 0;
    double volume = 0, area = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "%d %d %lf %lf", &stored_code, &subbasin, &volume, &area), 4) << line;
    EXPECT_EQ(stored_code, code);
    EXPECT_EQ(subbasin, code) << "glacier 1 lies in subbasin 1, glacier 2 in subbasin 2";
    EXPECT_GT(volume, 0);
    EXPECT_GT(area, 0);
    EXPECT_NE(line.find("(glacier code, subbasin, old volume and old area)"), std::string::npos) << line;
  }
  std::getline(lines, line);
  EXPECT_EQ(line, "");
}

TEST(GlacierRun, SoilModelRestartBeforeTheEvaluationDateEqualsOneLongRun) {
  const SplitRun r = RunSplit("split_before", "24\n20\n9\n2000", "12\n21\n9\n2000");
  for (const char* file : kGlacierStateFiles) EXPECT_TRUE(r.second.File(file) == r.whole.File(file)) << file;
  EXPECT_EQ(VolumeLines(r.second.File("Flumo_Diag.xml")), VolumeLines(r.whole.File("Flumo_Diag.xml")));
  ExpectTailRowsNear(r.whole.File("qglac.tab"), r.second.File("qglac.tab"), 2e-5, "qglac.tab");
  // The glacier list lines carry full precision; the storages six decimals.
  const auto glacier_lines = [](const FlumoRun& run) {
    const std::string section = SnowSection(run.File("state.txt_0"));
    const std::size_t at = section.find("(number of glaciers");
    return at == std::string::npos ? std::string() : section.substr(at);
  };
  EXPECT_FALSE(glacier_lines(r.whole).empty());
  EXPECT_EQ(glacier_lines(r.second), glacier_lines(r.whole));
}

TEST(GlacierRun, SoilModelRestartAfterTheEvaluationDateKeepsTheGlacierList) {
  // As text: the glacier fractions the update changed, the mass balances and the firn reach the
  // continued run with every digit.
  const SplitRun r = RunSplit("split_after", "24\n10\n10\n2000", "12\n11\n10\n2000", true);
  const std::vector<std::string> whole_updates = VolumeLines(r.whole.File("Flumo_Diag.xml"));
  ASSERT_EQ(whole_updates.size(), 4u) << "two glaciers, two dates";
  // The first part updated the glaciers once, the second part once more from where they were.
  EXPECT_EQ(VolumeLines(r.first_diag),
            std::vector<std::string>(whole_updates.begin(), whole_updates.begin() + 2));
  EXPECT_EQ(VolumeLines(r.second.File("Flumo_Diag.xml")),
            std::vector<std::string>(whole_updates.begin() + 2, whole_updates.end()));
  // The second update starts from the volumes and areas that the first part saved.
  const std::vector<Saved> saved = SavedGlaciers(r.first_state);
  const std::vector<Saved> logged = LoggedOldValues(r.second.File("Flumo_Diag.xml"));
  ASSERT_EQ(saved.size(), 2u);
  ASSERT_EQ(logged.size(), 2u);
  for (std::size_t k = 0; k < 2; ++k) {
    EXPECT_EQ(saved[k].code, static_cast<int>(k) + 1);
    EXPECT_NEAR(logged[k].volume, saved[k].volume, 1e-5 * saved[k].volume);
    EXPECT_NEAR(logged[k].area, saved[k].area, 1e-5 * saved[k].area);
  }
  for (const char* file : kGlacierStateFiles) EXPECT_TRUE(r.second.File(file) == r.whole.File(file)) << file;
  ExpectTailRowsNear(r.whole.File("qglac.tab"), r.second.File("qglac.tab"), 2e-5, "qglac.tab");
  EXPECT_EQ(r.second.File("Flumo_Diag.xml").find("no glacier list"), std::string::npos);
}

TEST(GlacierRun, StateWithoutGlacierListRestartsFromTheAreasWithAWarning) {
  // A storage content file without the glacier lines (as older files are): the run goes on, says
  // so, and starts the glaciers from the volumes of the areas it finds. Glacier 1 took in a bare
  // cell on the first evaluation date whose area its volume does not hold, so the second update
  // starts from another old area than the saved one.
  const std::string control = UnsatzonControl();
  const fs::path dir = FreshDir("glacier_split_nolist_parts");
  const FlumoRun first = RunBasin("split_nolist_first", Replaced(control, kWholeEnd, "24\n10\n10\n2000"), dir);
  ASSERT_EQ(first.exit_status, 0) << first.console;
  std::string state = first.File("state.txt_0");
  const std::vector<Saved> saved = SavedGlaciers(state);
  ASSERT_EQ(saved.size(), 2u);
  const std::size_t from = state.find("2 (number of glaciers");
  ASSERT_NE(from, std::string::npos);
  state.erase(from, state.find("\n\n", from) + 1 - from);
  WriteFile(dir / "state.txt_0", state);
  const FlumoRun second = RunBasin("split_nolist_second", SecondPart(control, "12\n11\n10\n2000"), dir);
  ASSERT_EQ(second.exit_status, 0) << second.console;
  const std::string diag = second.File("Flumo_Diag.xml");
  EXPECT_NE(diag.find("in snow/glacier model: no glacier list in storage content file state.txt_0"),
            std::string::npos);
  const std::vector<Saved> logged = LoggedOldValues(diag);
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_GT(logged[0].area, saved[0].area + 0.2) << "the joined cell (fraction 0.25) counts in the area";
  EXPECT_GT(logged[0].volume, saved[0].volume + 1);
}

TEST(GlacierRun, GlacierListOfTheStateSectionEdited) {
  // The glacier lines of the first part's state, changed before the second part reads them.
  const struct {
    const char* name;
    const char* from;
    const char* to;
    int exit_status;
    const char* in_log;  // an expected text of the log
    std::size_t updates;  // glacier records of the second part's update (exit 0)
  } cases[] = {
      // A glacier with no cell left keeps its place in the list and is updated (it cannot grow
      // back: no cell of it is left to grow from).
      {"cellless", "2 (number of glaciers", "3 (number of glaciers", 0, "Glacierbalance", 3},
      {"bad_line", "2\t2\t", "2\tx\t", 71, "error in storage file content reading glacier 2 of 2 in state.txt_0", 0},
      {"other_subbasin", "2\t2\t", "2\t3\t", 71, "subbasin of a glacier", 0},
  };
  const std::string control = UnsatzonControl();
  for (const auto& c : cases) {
    const fs::path dir = FreshDir(std::string("glacier_list_") + c.name);
    const FlumoRun first = RunBasin(std::string("list_first_") + c.name,
                                    Replaced(control, kWholeEnd, "24\n10\n10\n2000"), dir);
    ASSERT_EQ(first.exit_status, 0) << first.console;
    std::string state = Replaced(first.File("state.txt_0"), c.from, c.to);
    if (std::string(c.name) == "cellless") {
      state = Replaced(state, "(glacier code, subbasin, old volume and old area)\n\n",
                       "(glacier code, subbasin, old volume and old area)\n"
                       "7\t3\t0.0543\t0.01(glacier code, subbasin, old volume and old area)\n\n");
    }
    WriteFile(dir / "state.txt_0", state);
    const FlumoRun second =
        RunBasin(std::string("list_second_") + c.name, SecondPart(control, "12\n11\n10\n2000"), dir);
    EXPECT_EQ(second.exit_status, c.exit_status) << c.name << "\n" << second.console;
    const std::string diag = second.File("Flumo_Diag.xml");
    EXPECT_NE(diag.find(c.in_log), std::string::npos) << c.name;
    EXPECT_EQ(VolumeLines(diag).size(), c.updates) << c.name;
    if (c.exit_status == 0) {
      // The cell-less glacier is written back with the others, after its update.
      EXPECT_EQ(SavedGlaciers(second.File("state.txt_0")).size(), 3u) << c.name;
      EXPECT_NE(second.File("state.txt_0").find("\n7\t3\t"), std::string::npos) << c.name;
    }
  }
}

}  // namespace

}  // namespace glacier_e2e_test
