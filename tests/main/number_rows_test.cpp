#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "documented_examples.h"
#include "framework/diagnostics_log.h"
#include "framework/unjudged_numbers.h"
#include "main/model_application.h"
#include "temp_dir.h"

namespace number_rows_test {

namespace {

namespace fs = std::filesystem;

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// examples/minimal with a documented example of [ice_firn] (example 0: a static glacier over the
// basin, 1: a dynamic one) and that of [substance_transport], and the grids they name, created at
// set-up.
void AddDocumentedExamples(std::size_t glacier) {
  std::ifstream in("control.ini");
  std::stringstream text;
  text << in.rdbuf();
  const std::string glacier_grids =
      glacier == 0 ? "ice.asc ice_firn fillcode = 0 readcode = 0 defaultValue = 1 writecode = 0\n"
                   : "share.asc GlacierizedCells fillcode = 0 readcode = 0 defaultValue = 0.5 writecode = 0\n"
                     "codes.asc GlacierCodes fillcode = 0 readcode = 0 defaultValue = 1 writecode = 0\n";
  std::string control = Replaced(text.str(), "[standard_grids]\n5\n",
                                 "[standard_grids]\n" + std::to_string(glacier == 0 ? 7 : 8) + "\n" +
                                     glacier_grids +
                                     "chloride_rain.asc concflux_tracer_1_input fillcode = 0 readcode = 0 "
                                     "defaultValue = 2 writecode = 0\n");
  const std::vector<std::string> tracers = DocumentedExamples("[substance_transport]");
  const std::vector<std::string> glaciers = DocumentedExamples("[ice_firn]");
  EXPECT_FALSE(tracers.empty());
  EXPECT_GT(glaciers.size(), glacier);
  if (tracers.empty() || glaciers.size() <= glacier) return;
  control = Replaced(control, "[substance_transport]\n0\n", tracers.front());
  control += "\n" + glaciers[glacier];
  std::ofstream("control.ini") << control;
}

// The first line of an example of docs/control-file.md that is an element of a routing
// description ("  AL ": indented within its example, unlike the lines that show the syntax).
std::string DocumentedLine(const std::string& element) {
  std::ifstream in(std::string(FLUMO_FIXTURES) + "/../../docs/control-file.md");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("    " + element, 0) == 0) return line.substr(4) + "\n";
  ADD_FAILURE() << "no documented " << element;
  return {};
}

// examples/demo with the documented AL and SP elements at its outlet (TG 5) and the SP's rule
// section.
void AddDocumentedRoutingElements() {
  std::ifstream in("control.ini");
  std::stringstream text;
  text << in.rdbuf();
  const std::string outlet = "TG 5 (AE = 16.00, f = 1.0)\n";
  const std::size_t at = text.str().find(outlet);
  ASSERT_NE(at, std::string::npos);
  const std::size_t after_ol = text.str().find('\n', at + outlet.size()) + 1;
  std::string control = text.str();
  control.insert(after_ol, DocumentedLine("  AL ") + DocumentedLine("  SP "));
  const std::vector<std::string> rules = DocumentedExamples("[abstraction_rule_reservoir_1]");
  ASSERT_FALSE(rules.empty());
  control += "\n" + rules.front();
  std::ofstream("control.ini") << control;
}

// The grid lines of [standard_grids] a documented section needs in examples/minimal, the grids
// created at set-up.
std::string GridsFor(const std::string& section) {
  if (section != "[permafrost]") return {};
  return "thaw_coefficient.asc ThawCoeffPermaFrost fillcode = 0 readcode = 0 defaultValue = 0.05 writecode = 0\n"
         "thaw_depth.asc PermafrostThawDepth fillcode = 0 readcode = 0 defaultValue = 0 writecode = 0\n"
         "snow_free_days.asc SnowFreeDaysGrid fillcode = 0 readcode = 0 defaultValue = 0 writecode = 0\n";
}

// The items of the numbers the set-up of a copy of examples/<name> reads from its control file
// without judging them by a row of the table of units and ranges (with the documented examples
// added to it when asked).
// glacier: the documented glacier example added (with that of the tracers), -1 none;
// routing_elements: the documented AL and SP elements added; section: the documented example of
// a section the example does not hold, appended ("[heat_transfer]").
std::set<std::string> ReadWithoutARow(const std::string& name, int glacier = -1, bool routing_elements = false,
                                      const std::string& section = {}) {
  std::string folder = "rows_" + name + (glacier >= 0 ? "_documented_" + std::to_string(glacier) : "") +
                       (routing_elements ? "_routing_elements" : "");
  if (!section.empty()) folder += "_" + section.substr(1, section.size() - 2);
  ScopedTestCwd cwd(folder);
  fs::copy(fs::path(FLUMO_FIXTURES) / ".." / ".." / "examples" / name, ".", fs::copy_options::recursive);
  if (glacier >= 0) AddDocumentedExamples(static_cast<std::size_t>(glacier));
  if (routing_elements) AddDocumentedRoutingElements();
  if (!section.empty()) {
    const std::vector<std::string> examples = DocumentedExamples(section);
    EXPECT_FALSE(examples.empty()) << section;
    if (!examples.empty()) std::ofstream("control.ini", std::ios::app) << "\n" << examples.front();
    if (const std::string grids = GridsFor(section); !grids.empty()) {
      std::ifstream in("control.ini");
      std::stringstream text;
      text << in.rdbuf();
      const auto count = std::count(grids.begin(), grids.end(), '\n');
      std::ofstream("control.ini") << Replaced(text.str(), "[standard_grids]\n5\n",
                                               "[standard_grids]\n" + std::to_string(5 + count) + "\n" + grids);
    }
  }
  std::ostringstream console;
  auto log = std::make_unique<DiagnosticsLog>("diag.xml", DIAG_DEBUG, console);
  (void)UnjudgedNumbers::Take();
  {
    ModellApplication app;
    std::string prog = "flumo", file = "control.ini";
    char* argv[] = {prog.data(), file.data(), nullptr};
    int code = 0;
    try {
      app.init(log.get(), 2, argv, 1);
    } catch (int thrown) {
      code = thrown;
    }
    EXPECT_EQ(code, 0) << console.str();
    EXPECT_EQ(app.ready, 1) << console.str();
    app.ClearMemory();
  }
  std::set<std::string> items;
  // "module: item": the item alone, as an interpolation section's module is its variable; a
  // table's field ("[landuse_table], field LAI") as it stands.
  for (const std::string& note : UnjudgedNumbers::Take()) {
    const std::size_t colon = note.find(": ");
    items.insert(colon == std::string::npos ? note : note.substr(colon + 2));
  }
  return items;
}

// Every number the set-ups of the two examples (minimal also with the documented examples of the
// glacier and tracer sections, the demo also with the documented AL and SP elements) read from the
// control file and its parameter tables goes through a row of the table of units and ranges. The readers that still take one past the table stand in the list,
// by the item they read it as: a reader added without a row fails here by its item, and one
// converted leaves the list (the test fails while it stands there unread).
TEST(NumberRows, EveryNumberTheExamplesReadIsJudgedByItsRow) {
  const std::set<std::string> not_yet_judged = {};
  // Fields of the parameter tables the examples hold that have no row yet.
  const std::set<std::string> table_fields_without_a_row = {
      "[soil_table], field FCap",   "[soil_table], field mSB",     "[soil_table], field suction",
      "[soil_table], field method", "[soil_table], field Par_n",   "[soil_table], field number of layers",
      "[soil_table], field maxratio", "[soil_table], field k_recession",
  };
  std::set<std::string> left;
  for (const char* example : {"minimal", "demo"}) left.merge(ReadWithoutARow(example));
  for (const int glacier : {0, 1}) left.merge(ReadWithoutARow("minimal", glacier));
  left.merge(ReadWithoutARow("demo", -1, true));
  for (const char* section : {"[heat_transfer]", "[permafrost]"})
    left.merge(ReadWithoutARow("minimal", -1, false, section));
  for (const std::string& item : left) {
    EXPECT_TRUE(not_yet_judged.contains(item) || table_fields_without_a_row.contains(item))
        << "\"" << item << "\" is read without a row";
  }
  std::set<std::string> listed = table_fields_without_a_row;
  listed.insert(not_yet_judged.begin(), not_yet_judged.end());
  for (const std::string& item : listed) {
    EXPECT_TRUE(left.contains(item)) << "\"" << item << "\" is judged by its row now: take it off the list";
  }
}

}  // namespace

}  // namespace number_rows_test
