#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "code_of.h"
#include "framework/diagnostics_log.h"
#include "harness_folder.h"
#include "main/model_application.h"
#include "model_entry_points.h"

namespace fuzz_entry {
namespace {

namespace fs = std::filesystem;

const fs::path kDemo = fs::path(FLUMO_FIXTURES) / ".." / ".." / "examples" / "demo";

// Three days of the demo: enough for the interpolators' first records, every submodel's first
// steps and a state written at the end.
const char* const kShortModelTime = "[model_time]\n24\n1\n1\n2000\n24\n3\n1\n2000\n";

// A run that never waits: a synchronisation file that is missing is made at once (when its name
// can be made), so that every coupling interval reads the external grids of the folder.
class NoWaitApplication : public ModellApplication {
 public:
  std::clock_t Delay(long) override { return 0; }
  bool WaitForFile(const std::string& path, long) override {
    std::error_code ignored;
    if (!fs::exists(path, ignored)) std::ofstream{path};
    return fs::is_regular_file(path, ignored);
  }
};

// The name of the section a line opens ("[temperature]" for "[temperature]  # comment"), empty
// when the line opens none.
std::string SectionOf(const std::string& line) {
  if (line.empty() || line[0] != '[') return "";
  const std::size_t close = line.find(']');
  return close == std::string::npos ? "" : line.substr(0, close + 1);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The demo's control text without [model_time] and without every section in `replaced` or in the
// input; the input (without a [model_time]) stands where the first replaced section stood (at the end when the demo has none of them),
// the short [model_time] where the demo's stood.
std::string ControlText(const std::string& given, const std::vector<std::string>& replaced) {
  std::vector<std::string> removed = replaced;
  removed.push_back("[model_time]");
  // A [model_time] of the input goes: the run stays three days long.
  std::string input;
  bool in_model_time = false;
  for (const std::string& line : Lines(given)) {
    const std::string section = SectionOf(line);
    if (!section.empty()) {
      in_model_time = section == "[model_time]";
      removed.push_back(section);
    }
    if (!in_model_time) input += line + "\n";
  }
  std::string text;
  bool skipping = false;
  bool input_placed = false;
  for (const std::string& line : Lines(ReadAll((kDemo / "control.ini").string()))) {
    const std::string section = SectionOf(line);
    if (!section.empty()) {
      skipping = false;
      for (const std::string& r : removed) skipping = skipping || r == section;
      if (section == "[model_time]") {
        text += kShortModelTime;
      } else if (skipping && !input_placed) {
        text += input + "\n";
        input_placed = true;
      }
    }
    if (!skipping) text += line + "\n";
  }
  if (!input_placed) text += "\n" + input + "\n";
  return text;
}

// Copies the demo's folders into the working folder, and every file of them once more flat, as
// "grids_dem.asc" for "grids/dem.asc": the input's names can name no folder, so that it reaches the
// demo's files under their flat names.
void CopyDemoFiles() {
  for (const auto& entry : fs::directory_iterator(kDemo)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_directory()) {
      fs::create_directories(name);
      for (const auto& file : fs::directory_iterator(entry.path())) {
        if (!file.is_regular_file()) continue;
        const std::string file_name = file.path().filename().string();
        fs::copy_file(file.path(), fs::path(name) / file_name);
        fs::create_symlink(fs::path(name) / file_name, name + "_" + file_name);
      }
    } else if (entry.is_regular_file() && name != "control.ini") {
      fs::copy_file(entry.path(), name);
    }
  }
}

// Runs the demo for three days with the input's sections (and the files after "=== <name>"
// lines), in a folder of its own. An exception other than an integer code is a finding: it
// aborts, as an uncaught one would end the program.
int RunDemo(const std::string& reader, const std::string& path, const std::vector<std::string>& replaced,
            const std::string& appended) {
  const std::string input = WithoutPaths(ReadAll(path));
  HarnessFolder folder(reader);
  CopyDemoFiles();
  const std::vector<InputFile> files = SplitInput(input, "control.ini");
  for (std::size_t i = 1; i < files.size(); ++i) folder.Write(files[i].name, files[i].text);
  folder.Write("control.ini", ControlText(files[0].text, replaced) + appended);
  std::ostringstream console;
  DiagnosticsLog log("/dev/null", DIAG_FATAL, console);
  std::string program = "flumo";
  std::string control = "control.ini";
  char* argv[] = {program.data(), control.data(), nullptr};
  const int code = CodeOf([&] {
    try {
      NoWaitApplication app;
      app.init(&log, 2, argv, 1);
      app.run();
      app.ClearMemory();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "unexpected exception: %s\n", e.what());
      std::abort();
    }
  });
  if (std::getenv("FLUMO_FUZZ_LOG")) std::fputs(console.str().c_str(), stderr);
  return code;
}

}  // namespace

int RunDemoMeteoSections(const std::string& path) {
  return RunDemo("meteo_sections", path,
                 {"[temperature]", "[precipitation]", "[air_humidity]", "[wind_speed]", "[sunshine_duration]",
                  "[RegionalSuperposition]", "[precipitation_correction]", "[radiation_correction]"},
                 "");
}

int RunDemoSetupSections(const std::string& path) {
  return RunDemo("setup_sections", path,
                 {"[variable_grids]", "[SpinUp]", "[region_transition_distance]", "[substance_transport]",
                  "[ExternalCoupling]", "[soil_surface_groundwater_substeps]"},
                 "");
}

int RunDemoSoilSections(const std::string& path) {
  return RunDemo("soil_sections", path, {"[unsatzon_model]", "[unsatzon_tuning]", "[groundwater_flow]"}, "");
}

int RunDemoSurfaceSections(const std::string& path) {
  return RunDemo("surface_sections", path,
                 {"[snow_model]", "[evapotranspiration]", "[interception_model]", "[irrigation]",
                  "[SiltingUpModel]"},
                 "");
}

int RunDemoRoutingSections(const std::string& path) {
  return RunDemo("routing_sections", path, {"[SurfaceRoutingModel]", "[lake_model]"}, "");
}

int RunDemoExternalGWTable(const std::string& path) {
  // The input is the grid of prescribed groundwater tables (m above sea level), read at every step
  // and kept for the next one.
  const std::string grid = ReadAll(path);
  const std::string coupling =
      "\n[ExternalCoupling]\n1\nsync.flag\n1\nI\n1440\n1\ngw_table.asc GWTableExtern 0 7\n0\n0\ninform.flag\n";
  const fs::path input = fs::temp_directory_path() / ("flumo_fuzz_gw_" + std::to_string(getpid()) + ".txt");
  std::ofstream(input, std::ios::binary) << "=== gw_table.asc\n" << grid;
  const int code = RunDemo("external_gw_table", input.string(), {}, coupling);
  fs::remove(input);
  return code;
}

}  // namespace fuzz_entry
