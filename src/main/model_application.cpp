#include "main/model_application.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <new>
#include <thread>

#include "framework/diagnostics_log.h"
#include "framework/file_claims.h"
#include "framework/flush_announcement.h"
#include "framework/link_safe_file.h"
#include "framework/signal_control.h"
#include "framework/test_pause_point.h"
#include "main/signal_handlers.h"

namespace {
constexpr const char* kSemaphoreFile = "Flumo_ZEV_temporary_semaphore.file";
constexpr std::size_t kMenuWordLength = 64;  // characters kept of a menu answer
// The run log that every run appends to (only process 0 writes one).
constexpr const char* kRunLog = "modell_0.log";

// A FIFO at the run log's name would hold the run at its first line until a reader came, and a
// device is no place for it: refused before anything is written (code 26).
void RefuseSpecialRunLog(DiagnosticsLog& log) {
  const std::string what = LinkSafeFile::SpecialFileAt(kRunLog);
  if (what.empty()) return;
  log << "FATAL: the run log " << kRunLog << " cannot be written: " << what
      << " stands at its name, where the run writes only a regular file; remove it" << "[end-entry]";
  throw 26;
}

// Reads one whitespace-delimited word, keeping at most kMenuWordLength characters of it.
std::string ReadMenuWord(std::istream& in) {
  std::string word;
  char c;
  while (in.get(c) && std::isspace(static_cast<unsigned char>(c))) {
  }
  if (!in) return word;
  do {
    if (word.size() < kMenuWordLength) word.push_back(c);
  } while (in.get(c) && !std::isspace(static_cast<unsigned char>(c)));
  return word;
}
}  // namespace

void ModellApplication::init(DiagnosticsLog* log, int argc, char** argv, int control_file_position) {
  logger = log;
  ready = 0;
  try {
    *logger << "file " << "modapuzr" << ", compiled at " << __DATE__ << ", " << __TIME__ << "[end-entry]";
    CtrlCState = 0;
    StepFinished = 0;
    ActDate = ModelDate{};
    LastCouplingDate = ModelDate{-1, -1, -1, -1};
    CouplingInterval = 'I';
    ControlFilePath = argv[control_file_position];
    warnings_before_ = logger->WarningCount();
    errors_before_ = logger->ErrorCount();
    // Each output of this run's set-up claims its file; the claims go with the set-up.
    modelobject::GatherOutputClaims(true);
    struct EndClaims {
      ~EndClaims() { modelobject::GatherOutputClaims(false); }
    } end_claims;
    // Read by every section: no output may write over it.
    FileClaims::ClaimInput(ControlFilePath, ControlFilePath, "", "", ControlFilePath, *logger);
    RefuseSpecialRunLog(*logger);
    BuildComponents(argc, argv);
    WarnIncompleteStatisticsRows();
    TestPausePoint::Reach("set-up-end");
    // The last moment before the first output file is emptied.
    StopIfTerminated();
    Registry->CreateTableFiles();
    *logger << "end of initialization reached..." << "[end-entry]";
    ready = 1;
  } catch (int code) {
    *logger << "FATAL: exceptions in ModellApplication::init() caught!" << "[end-entry]";
    throw code;
  }
}

int ModellApplication::run() {
  progress_ = RunProgress{};
  progress_.wall_start = std::chrono::steady_clock::now();
  try {
    int r = 1;  // pass through the time range
    StartSpinUp();
    progress_.loop_start = std::chrono::steady_clock::now();
    while (StepFinished == 0) {
      CheckCtrlC();
      ReadModelDate();
      FlushAtNewMonth();
      TestPausePoint::Reach("step");
      StepWork();
      // The range ends once every interpolator is finished; without interpolators after one step.
      StepFinished = 1;
      for (std::size_t j = 1; j < Interpolators.size(); ++j) {
        if (!Interpolators[j]->IsFinished()) StepFinished = 0;
      }
      ReportProgress();
      EndOfPass(r);
    }
  } catch (int code) {
    *logger << "FATAL: Exception in Modellapplication::run() caught!" << "[end-entry]";
    FlushAfterFailure();
    throw code;
  }
  // Only 99 (menu option 1 in the last step) is a result; a Ctrl-C still pending from the last
  // step, or a 1 or 3 left by the waiting menu, must not turn a normal end into an error status.
  return CtrlCState == 99 ? 99 : 0;
}

void ModellApplication::CheckCtrlC() {
  const int state = CtrlCState;
  CtrlCState = 0;
  if (TerminationSignal != 0) {
    EndOnTerminationSignal();
    return;
  }
  if (state == 1) CtrlCMenu(MenuInput());
}

void ModellApplication::EndOnTerminationSignal() {
  // Ending by a signal is ending by the menu answer 1, without asking: nothing buffered is lost.
  if (!termination_logged_) {
    termination_logged_ = true;
    *logger << "WARNING: " << TerminationSignalName()
            << " received: the run ends after this step as with Ctrl-C answer 1, writing all grids, tables and "
               "the state"
            << "[end-entry]";
  }
  EndAfterThisStep();
  ArmCtrlC();
}

bool ModellApplication::NoAnswerToTheMenu(const std::string& word) {
  // Standard input at its end (no terminal: a service, a batch job, input from /dev/null): the
  // menu would read "continue" for ever, so the Ctrl-C ends the run as SIGTERM does.
  if (!word.empty()) return false;
  *logger << "WARNING: Ctrl-C and no answer to its menu: standard input is at its end (no terminal)"
          << "[end-entry]";
  RequestEndByCtrlC();
  CtrlCState = 0;
  return true;
}

void ModellApplication::EndAfterThisStep() {
  // The interpolators and submodels take the current date as their end date.
  for (std::size_t j = 1; j < Interpolators.size(); ++j) Interpolators[j]->SetEndDateToActual();
  if (Interpolators.size() > 1) ReadModelDate();
  const ModelDate& d = ActDate;
  for (modelobject* component :
       {static_cast<modelobject*>(RadiationCorrection.get()), static_cast<modelobject*>(Superposition.get()),
        static_cast<modelobject*>(Evapotranspiration.get()), static_cast<modelobject*>(Snow.get()),
        static_cast<modelobject*>(Interception.get()), static_cast<modelobject*>(SiltingUp.get()),
        static_cast<modelobject*>(Irrigation.get()), static_cast<modelobject*>(Unsatzon.get()),
        static_cast<modelobject*>(SurfaceRouting.get()), static_cast<modelobject*>(Groundwater.get()),
        static_cast<modelobject*>(Routing.get()), static_cast<modelobject*>(Defaults.get()),
        static_cast<modelobject*>(SpecialOutput.get())}) {
    if (component) component->SetEndDate(d.year, d.month, d.day, d.hour);
  }
  CtrlCState = 99;
}

void ModellApplication::ReadModelDate() {
  if (Interpolators.size() > 1) {
    Interpolators[1]->GetActualDate(ActDate.hour, ActDate.day, ActDate.month, ActDate.year);
  } else {
    ActDate = ModelDate{-9999, -9999, -9999, -9999};
  }
}

void ModellApplication::FlushAtNewMonth() {
  const ModelDate before = previous_step_date_;
  previous_step_date_ = ActDate;
  if (before.month < 0 || before.month == ActDate.month) return;
  {
    QuietFlushScope quiet;
    FlushForMenu();
  }
  *logger << "tables, point files and special output written up to " << static_cast<long>(before.day) << "."
          << static_cast<long>(before.month) << "." << static_cast<long>(before.year) << " "
          << static_cast<long>(before.hour) << ". h" << "[end-entry]";
  TestPausePoint::Reach("new-month");
}

void ModellApplication::ReportProgress() {
  ++progress_.steps;
  if (progress_.steps == 1) progress_.first = ActDate;
  progress_.last = ActDate;
  ModelDate next = ActDate;
  const bool has_next = StepFinished == 0 && Interpolators.size() > 1;
  if (has_next) Interpolators[1]->GetActualDate(next.hour, next.day, next.month, next.year);
  // The step length, from the first two records.
  if (progress_.steps == 1 && has_next && DateFieldsInRange(next) && DateFieldsInRange(ActDate)) {
    progress_.step_minutes = DateMinutes(next) - DateMinutes(ActDate);
  }
  // One line per simulated day, after its last step.
  if (has_next && next.day == ActDate.day && next.month == ActDate.month && next.year == ActDate.year) return;

  std::int64_t total = progress_.steps;
  // The run ends with its data when they end before [model_time] does.
  const ModelDate& end = data_end_before_end_date_ ? data_end_ : Settings.End;
  if (has_next && progress_.step_minutes > 0 && DateFieldsInRange(end) && DateFieldsInRange(progress_.first)) {
    const std::int64_t per_pass = (DateMinutes(end) - DateMinutes(progress_.first)) / progress_.step_minutes + 1;
    const std::int64_t passes = SpinUp == 1 && repeatCnt > 1 ? repeatCnt : 1;
    total = std::max<std::int64_t>(per_pass * passes, progress_.steps);
  }
  const double share = total > 0 ? 100.0 * static_cast<double>(progress_.steps) / static_cast<double>(total) : 100.0;
  char percent[16];
  std::snprintf(percent, sizeof percent, "%.0f", share);
  *logger << "step " << static_cast<long long>(progress_.steps) << " of " << static_cast<long long>(total)
          << " (" << percent << " %) done, " << static_cast<long>(ActDate.day) << "." << static_cast<long>(ActDate.month)
          << "." << static_cast<long>(ActDate.year);
  // From the second simulated day on, the time left at the pace so far.
  const bool second_day = !(ActDate.day == progress_.first.day && ActDate.month == progress_.first.month &&
                            ActDate.year == progress_.first.year);
  if (second_day && progress_.steps < total) {
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - progress_.loop_start).count();
    const double left = elapsed / static_cast<double>(progress_.steps) * static_cast<double>(total - progress_.steps);
    *logger << ", about " << DurationText(left) << " left";
  }
  *logger << "[end-entry]";
}

void ModellApplication::ReportEnd(const std::string& outputs_now) {
  if (progress_.steps == 0) return;
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - progress_.wall_start).count();
  std::error_code error;
  // The output directory is a prefix of the names written: its folder stands up to the last '/'.
  const std::string& prefix = Settings.DefaultOutputDirectory;
  const std::size_t slash = prefix.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string(".") : prefix.substr(0, slash + 1);
  std::filesystem::path absolute = std::filesystem::absolute(folder, error).lexically_normal();
  if (absolute.has_parent_path() && !absolute.has_filename()) absolute = absolute.parent_path();
  // A folder renamed or moved during the run took the outputs with it: said where they are.
  if (!outputs_now.empty() && !error && std::filesystem::path(outputs_now) != absolute) {
    std::error_code same_error;
    if (!std::filesystem::equivalent(outputs_now, absolute, same_error)) {
      *logger << "WARNING: the output folder " << folder << " was renamed or moved during the run: its outputs are in "
              << outputs_now << "[end-entry]";
      absolute = outputs_now;
    }
  }
  const auto date = [](const ModelDate& d) {
    return std::to_string(d.day) + "." + std::to_string(d.month) + "." + std::to_string(d.year) + " " +
           std::to_string(d.hour) + ". h";
  };
  *logger << "run ended: simulated " << date(progress_.first) << " to " << date(progress_.last);
  // Repeats the set-up's warning when the run ended with its data rather than at its end date.
  if (data_end_before_end_date_ && DateKey(progress_.last) == DateKey(data_end_)) {
    *logger << ": the station data end before " << date(Settings.End) << ", the end of [model_time]";
  }
  *logger << " ("
          << static_cast<long long>(progress_.steps) << " steps) in " << DurationText(wall)
          << " wall time; outputs in " << (error ? folder : absolute.string()) << "[end-entry]";
  const int warnings = logger->WarningCount() - warnings_before_;
  const int errors = logger->ErrorCount() - errors_before_;
  *logger << warnings << (warnings == 1 ? " warning, " : " warnings, ") << errors
          << (errors == 1 ? " error" : " errors") << ": see " << logger->FileName() << "[end-entry]";
}

std::string ModellApplication::DurationText(double seconds) {
  const long long s = static_cast<long long>(seconds + 0.5);
  char text[64];
  if (s >= 3600) {
    std::snprintf(text, sizeof text, "%lld h %02lld min", s / 3600, (s % 3600) / 60);
  } else if (s >= 60) {
    std::snprintf(text, sizeof text, "%lld min %02lld s", s / 60, s % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld s", s);
  }
  return text;
}

std::istream& ModellApplication::MenuInput() { return menu_input_ ? *menu_input_ : std::cin; }

void ModellApplication::CtrlCMenu(std::istream& in) {
  *logger << "SKIP: \n\nCtrl-C: cancel the model? \n0 = no (continue)\n1 = cancel with next interval (writing all "
             "grids and buffers)\n2 = cancel now without saving buffers!\n3 = flush buffers and go on\n\nchoose one "
             "of the above options: "
          << "[end-entry]";
  const std::string word = ReadMenuWord(in);
  if (NoAnswerToTheMenu(word)) {
    EndOnTerminationSignal();
    return;
  }
  const int choice = (!word.empty() && word[0] >= '0' && word[0] <= '9') ? word[0] - '0' : 0;
  CtrlCState = choice;
  switch (choice) {
    case 1:
      EndAfterThisStep();
      break;
    case 2:
      *logger << "WARNING: program manually killed by pressing Ctrl-C and selecting 2!" << "[end-entry]";
      logger->Close();
      std::fflush(nullptr);
      std::_Exit(98);
    case 3:
      FlushForMenu();
      CtrlCState = 0;
      break;
    default:
      CtrlCState = 0;
      break;
  }
  ArmCtrlC();
}

void ModellApplication::WaitCtrlCMenu(const std::string& path, std::istream& in) {
  *logger << "SKIP: \n\nCtrl-C pressed while waiting for " << path
          << "\nCancel the model? \n0 = no (continue)\n2 = cancel now without saving buffers!\n\nchoose one of the "
             "above options: "
          << "[end-entry]";
  const std::string word = ReadMenuWord(in);
  // The wait then ends as after SIGTERM.
  if (NoAnswerToTheMenu(word)) return;
  // Leading decimal number of the word; anything else counts as 0.
  long value = 0;
  std::size_t i = 0;
  const bool negative = !word.empty() && word[0] == '-';
  if (negative || (!word.empty() && word[0] == '+')) i = 1;
  for (; i < word.size() && word[i] >= '0' && word[i] <= '9' && value < 1000; ++i) value = value * 10 + (word[i] - '0');
  if (negative) value = -value;
  if (value > 3 || value < 0) value = 0;
  CtrlCState = static_cast<int>(value);
  if (value == 2) throw 98;
}

bool ModellApplication::WaitForFile(const std::string& path, long ticks) {
  try {
    *logger << "waiting for external synchronisation file " << path << "...";
    // The entry stays open while waiting; whoever watches the console sees that the run waits.
    logger->Flush();
    for (;;) {
      if (std::FILE* f = std::fopen(path.c_str(), "r")) {
        std::fclose(f);
        *logger << "found it! " << "[end-entry]";
        return true;
      }
      // The file may never come: a termination request cannot wait for it.
      if (TerminationSignal != 0) {
        *logger << "not found before " << TerminationSignalName() << "[end-entry]";
        return false;
      }
      // 99 is no new Ctrl-C but the choice to end after this step: it must survive the wait.
      if (CtrlCState != 0 && CtrlCState != 99) {
        CtrlCState = 0;
        WaitCtrlCMenu(path, MenuInput());
        ArmCtrlC();
      }
      Delay(ticks);
      ArmCtrlC();
    }
  } catch (int code) {
    *logger << "FATAL: Exception in Modellapplication::WaitForFile() caught!" << "[end-entry]";
    throw code;
  }
}

std::clock_t ModellApplication::Delay(long ticks) {
  // Sleep instead of spinning: one attempt per interval of the given clock ticks.
  const auto wait = std::chrono::microseconds(static_cast<long long>(ticks) * 1000000LL / CLOCKS_PER_SEC);
  std::this_thread::sleep_for(wait);
  return std::clock();
}

void ModellApplication::WriteSemaphoreFile(const std::string& target, const char* text) {
  if (!text) return;
  IgnoreCtrlC();
  std::FILE* f = LinkSafeFile::OpenStream(kSemaphoreFile, "w");
  bool ok = f != nullptr;
  if (f) {
    ok = std::fputs(text, f) >= 0;
    ok = (std::fclose(f) == 0) && ok;
  }
  ok = ok && std::rename(kSemaphoreFile, target.c_str()) == 0;
  ArmCtrlC();
  if (!ok) {
    // The external program waits for this file: a silent failure would stall it for ever.
    *logger << "FATAL: cannot write the inform file " << target << " (through " << kSemaphoreFile << ")"
            << "[end-entry]";
    throw 106;
  }
}

bool ModellApplication::FlagFloatingPointError() {
  // Runs in the signal handler: only reads pointers and writes the flags.
  unsatzonmodellklasse* unsatzon = Unsatzon.get();
  if (unsatzon && unsatzon->FpeFlag) return false;
  for (teilmodellklasse* submodel :
       {static_cast<teilmodellklasse*>(RadiationCorrection.get()),
        static_cast<teilmodellklasse*>(Evapotranspiration.get()), static_cast<teilmodellklasse*>(Snow.get()),
        static_cast<teilmodellklasse*>(Interception.get()), static_cast<teilmodellklasse*>(unsatzon),
        static_cast<teilmodellklasse*>(Irrigation.get()), static_cast<teilmodellklasse*>(Groundwater.get()),
        static_cast<teilmodellklasse*>(Routing.get())}) {
    if (submodel) submodel->FpeFlag = 1;
  }
  return true;
}
