#include "setup/tracer_settings.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "framework/diagnostics_log.h"
#include "framework/text_file_reading.h"
#include "framework/value_range.h"

namespace {

constexpr std::size_t kTracerLineLength = 1200;  // characters of one tracer line

bool Contains(const std::string& text, const char* key) { return text.find(key) != std::string::npos; }

}  // namespace

tracer_ini_class::tracer_ini_class(int& out_code, DiagnosticsLog* log, const std::string& control_file_path, int& count,
                                   TracerRecord*& tracers)
    : modelobject(log, control_file_path) {
  out_code = 0;
  try {
    ModuleName = "tracer_ini";
    ReadSection();
    count = count_;
    tracers = tracers_.data();
  } catch (int code) {
    out_code = code;
  } catch (...) {
    out_code = 103;
  }
}

void tracer_ini_class::Release() {
  tracers_.clear();
  tracers_.shrink_to_fit();
  modelobject::Release();
}

void tracer_ini_class::Fail(const std::string& message) {
  *logger << message << "[end-entry]";
  throw 56;
}

void tracer_ini_class::ReadSection() {
  control_file_.reset(std::fopen(ControlFilePath_.c_str(), "r"));
  if (!control_file_) {
    *logger << "FATAL: error opening " << ControlFilePath_ << "[end-entry]";
    throw 28;
  }
  FindSection("[substance_transport]", true);
  int n = 0;
  const long count_start = std::ftell(control_file_.get());
  ReadValue(control_file_.get(), "%i", &n, " number of tracers in ");
  if (n > kMaxTracers) {
    *logger << "FATAL: not more than 9 tracer species are allowed at one time (they need a very lot of memory!)"
            << "[end-entry]";
    throw 58;
  }
  if (n < 0) {
    // A negative count would reach every per-tracer array of the model as a negative size.
    *logger << "FATAL: error in control file, [substance_transport]: the number of tracers must not be negative, "
               "read: "
            << n << "[end-entry]";
    throw 58;
  }
  JudgeControlValue(control_file_.get(), count_start, n, "[substance_transport]", "number of tracers", 0, 58);

  std::vector<TracerRecord> tracers(static_cast<std::size_t>(n) + 1);
  for (int i = 1; i <= n; ++i) {
    *logger << "reading parameters for tracer " << i << " ..." << "[end-entry]";
    std::string line;
    const long line_start = std::ftell(control_file_.get());
    ReadLine(control_file_.get(), line, kTracerLineLength);
    RefuseDecimalComma(control_file_.get(), line_start, line,
                       "parameters of tracer " + std::to_string(i) + " in [substance_transport]");
    ReadTracer(i, n, line, tracers[i]);
    for (int k = 1; k < i; ++k) {
      if (tracers[k].name != tracers[i].name) continue;
      *logger << ("FATAL: \n----------- ERROR in substance_transport ---------\n\nsubstance #" + std::to_string(i) +
                  " and substance #" + std::to_string(k) + " have the same\nfirst 3 chars (lowercase) in its name (" +
                  tracers[i].name + " <-> " + tracers[k].name + ")\n\n" + std::string(50, '-') + "\n")
              << "[end-entry]";
      throw 59;
    }
    *logger << "done." << "[end-entry]";
  }

  std::FILE* file = control_file_.release();
  if (std::fclose(file) != 0) {
    *logger << "FATAL: error closing " << ControlFilePath_ << "[end-entry]";
    throw 11;
  }
  count_ = n;
  tracers_ = std::move(tracers);
}

void tracer_ini_class::ReadTracer(int i, int n, const std::string& line, TracerRecord& record) {
  const std::string tracer = " for tracer " + std::to_string(i);

  // Name: the first 3 characters of the first word, padded with '_', in lower case.
  char name[4] = {0, 0, 0, 0};
  if (std::sscanf(line.c_str(), "%3s", name) != 1) name[0] = 0;
  record.name = name;
  record.name.resize(3, '_');
  for (char& c : record.name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }

  // The text after the "=" that follows key; fails with the "no ... =" entry when there is none.
  auto value_after_equals = [&](const char* key, const std::string& key_label) {
    const std::size_t at = line.find(key);
    const std::size_t equals = line.find('=', at + std::strlen(key));
    if (equals == std::string::npos) {
      Fail("FATAL: error reading " + key_label + tracer + ": no \"" + key_label + " =\" found!");
    }
    return line.substr(equals + 1);
  };
  auto require_key = [&](const char* key) {
    if (!Contains(line, key)) {
      Fail("FATAL: error reading parameters" + tracer + ":\nneed a key word \"" + key + " = xxxx\"");
    }
  };

  if (!Contains(line, "radioactive")) {
    Fail("FATAL: error reading parameters" + tracer +
         ":\n need a key word \"radioactive\" or \"non_radioactive\"\n(may be, the number of tracers (" +
         std::to_string(n) + ") is wrong?\n");
  }
  if (Contains(line, "non_radioactive")) {
    record.radioactive = 0;
    record.half_time = -9999;
  } else {
    record.radioactive = 1;
    if (!Contains(line, "half_time")) {
      Fail("FATAL: error in tracer_info_table tracer " + std::to_string(i) +
           ": need a \"half_time = xxxx d\" sequence!");
    }
    const std::string text = value_after_equals("half_time", "half_time");
    char unit[300] = {0};
    if (std::sscanf(text.c_str(), "%lf%299s", &record.half_time, unit) != 2 || !std::isfinite(record.half_time)) {
      Fail("FATAL: error reading half_time" + tracer);
    }
    if (std::strcmp(unit, "d") != 0) Fail("FATAL: error reading half_time" + tracer + ": no \"d\" for measure found!");
    if (!(record.half_time > 0)) Fail("FATAL: error in half_time" + tracer + ": must be greater than 0!");
  }

  if (!Contains(line, "evaporating")) {
    Fail("FATAL: error reading parameters" + tracer +
         ":\n need a key word \"evaporating\" or \"non_evaporating\"\n(may be, the number of tracers (" +
         std::to_string(n) + ") is wrong?");
  }
  record.evaporating = Contains(line, "non_evaporating") ? 0 : 1;

  require_key("min_conc");
  if (std::sscanf(value_after_equals("min_conc", "min_conc").c_str(), "%lf", &record.min_conc) != 1 ||
      !std::isfinite(record.min_conc)) {
    Fail("FATAL: error reading min_conc" + tracer);
  }

  // The unit word of the maximum is checked, not kept; without one (or without a number) it is kg/kg.
  require_key("max_conc");
  {
    char unit[300] = {0};
    double value = 0;
    const int read = std::sscanf(value_after_equals("max_conc", "max_conc").c_str(), "%lf%299s", &value, unit);
    record.max_conc = read >= 1 ? value : 0;
    if (!std::isfinite(record.max_conc)) Fail("FATAL: error reading max_conc" + tracer + ": no finite number");
    const std::string measure = read == 2 ? unit : "kg/kg";
    if (measure != "mg/l" && measure != "g/l" && measure != "kg/kg" && measure != "Kg/Kg") {
      Fail("FATAL: error reading max_conc" + tracer +
           ":\nwrong measure (only mg/l, g/l or kg/kg resp. no measure are allowed!)\nread here: " + measure);
    }
  }

  for (const char* key : {"soilini", "gwini"}) {
    require_key(key);
    double& target = std::strcmp(key, "soilini") == 0 ? record.soilini : record.gwini;
    if (std::sscanf(value_after_equals(key, key).c_str(), "%lf", &target) != 1 || !std::isfinite(target)) {
      Fail(std::string("FATAL: error reading ") + key + tracer + "!");
    }
  }

  // Codes and texts stand directly after their key text "<key> =".
  auto text_after_key = [&](const std::string& key) {
    const std::size_t at = line.find(key + " =");
    if (at == std::string::npos) {
      Fail("FATAL: error reading " + key + tracer + ":\nneed a key word \"" + key + " = xxxx\"");
    }
    return line.substr(at + key.size() + 2);
  };
  for (const char* key : {"statcode", "gridcode"}) {
    int& target = std::strcmp(key, "statcode") == 0 ? record.statcode : record.gridcode;
    if (std::sscanf(text_after_key(key).c_str(), "%d", &target) != 1) {
      Fail(std::string("FATAL: error reading ") + key + tracer + "!");
    }
  }
  // The numbers of the line by their rows.
  const std::string where = "[substance_transport], tracer " + std::to_string(i) + " (" + record.name + ")";
  const auto judge = [&](const char* row, double value) {
    JudgeValueAt(where, value, ValueRangeOf("[substance_transport]", row), 0, 56);
  };
  if (record.radioactive == 1) judge("half_time", record.half_time);
  for (const double concentration : {record.min_conc, record.max_conc, record.soilini, record.gwini}) {
    judge("concentration", concentration);
  }
  judge("statcode or gridcode", record.statcode);
  judge("statcode or gridcode", record.gridcode);
  for (const char* key : {"path", "statext", "gridext"}) {
    std::string& target = std::strcmp(key, "path") == 0      ? record.path
                          : std::strcmp(key, "statext") == 0 ? record.statext
                                                             : record.gridext;
    char word[300] = {0};
    if (std::sscanf(text_after_key(key).c_str(), "%299s", word) != 1) {
      Fail(std::string("FATAL: error reading ") + key + tracer + "!");
    }
    target = word;
  }
}
