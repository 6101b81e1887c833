#include "main/program_entry.h"

#include <csignal>
#include <exception>
#include <iostream>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "framework/diagnostics_log.h"
#include "framework/link_safe_file.h"
#include "framework/signal_control.h"
#include "main/command_line.h"
#include "main/model_application.h"
#include "main/signal_handlers.h"
#include "main/termination_watchdog.h"

#ifndef FLUMO_VERSION_TEXT
#define FLUMO_VERSION_TEXT "unversioned"
#endif

namespace {

// Exit status for a failure that is not one of the model's integer codes (out of memory, a
// library exception): the program must not end through std::terminate.
constexpr int kExitUnexpectedException = 105;

std::string VersionText() {
  std::string text = FLUMO_VERSION_TEXT;
  std::erase(text, '$');
  return text;
}

void LogBanner(DiagnosticsLog& log) {
  log << std::string(76, '-').c_str() << "[end-entry]";
  log << "Flumo-ZEV (OpenMP) " << "[end-entry]";
  log << "64-bit Version on Linux " << "[end-entry]";
  log << "Version: " << VersionText() << "[end-entry]";
  log << "Flumo, a distributed hydrological model of water balance and river runoff." << "[end-entry]";
}

// The program's name as it was invoked, for the usage text.
std::string ProgramName(int argc, char** argv) {
  return argc > 0 && argv[0] != nullptr && argv[0][0] != '\0' ? std::string(argv[0]) : std::string("flumo");
}

std::string UsageLine(const std::string& program) {
  return "usage: " + program +
         " <1-st cntrl-file> [<2-nd cntrl-file> ... [n-th cntrl-file]] [-diagfile:<diagnostics_file> "
         "[-diaglevel:<FATAL|ERROR|WARNING|INFO|DEBUG>]] [-dumpmode [-closeAfterDump|-repairAfterDump]]\n"
         "       " +
         program + " -h | --help | --version\n";
}

constexpr const char* kOptionsText =
    "\n-dumpmode: if soil moisture or soil temperatures or hydraulic head (all in Richards approach "
    "only) leave the expected range, a dumpfile is written containing the actual internal registers (can be "
    "used for debugging) "
    "\n-closeAfterDump: Flumo stops the program execution immediately (usefull to prevent the hard disk from "
    "beeing filled up with dumpfiles)"
    "\n-repairAfterDump: let Flumo try to repair the unexpected results, e.g. a soil temperature that is "
    "higher or lower than that of both neighboring soil layers will be set to the maxumum/minimum of the "
    "neighboring layers etc. Although the error is repaired it may well happen that the hard disk is flooded "
    "with other dump files.";

// The whole usage text: what "-h" shows, and what a usage error shows after its reason.
std::string UsageText(const std::string& program) {
  return UsageLine(program) +
         "\n-diagfile: the diagnostics file (XML; default Flumo_Diag.xml in the working folder)"
         "\n-diaglevel: the highest level of the entries written to it (default DEBUG)" +
         kOptionsText + "\n-h, --help: this text\n--version: the version line\n";
}

// A command line that names no run as meant (no argument at all, or an unknown option): one
// FATAL entry holding the reason and the whole usage text, so that the text stands together on
// one stream (standard error) and in the diagnostics file.
void LogUsage(DiagnosticsLog& log, const std::string& program, const std::vector<std::string>& unknown) {
  std::string reason;
  for (const std::string& option : unknown) reason += (reason.empty() ? "" : ", ") + option;
  if (!reason.empty()) {
    reason = (unknown.size() == 1 ? "unknown option " : "unknown options ") + reason +
             " (a control file whose name begins with '-' is given as ./<name>)\n";
  }
  log << "FATAL: " << reason << "\n" << UsageText(program) << "[end-entry]";
}

// "-h", "--help" or "--version" among the arguments: the usage or the version line on standard
// output, before anything else happens (no diagnostics file, no run).
bool AnswerInfoRequest(const CommandLine& cl, int argc, char** argv) {
  if (cl.help) {
    std::cout << UsageText(ProgramName(argc, argv));
    std::cout.flush();
    return true;
  }
  if (cl.version) {
    std::cout << "Flumo-ZEV (OpenMP) Version: " << VersionText() << '\n';
    std::cout.flush();
    return true;
  }
  return false;
}

int Abort(DiagnosticsLog& log, int code) {
  log << "FATAL: Exception " << code << " caught at top level!" << "[end-entry]";
  log << "FATAL: Program aborted with exit code " << code;
  if (ShellExitStatus(code) != code) {
    log << " (the shell sees exit status " << ShellExitStatus(code)
        << ": an exit status holds 0 to 255, and every code above that gives " << kStatusOfWideCodes << ")";
  }
  log << "[end-entry]";
  return code;
}

}  // namespace

int FlumoMain(int argc, char** argv) {
  const CommandLine cl = ParseCommandLine(argc, argv);
  if (AnswerInfoRequest(cl, argc, argv)) return 0;
  // From the start on, a SIGTERM, SIGHUP or SIGINT stops the set-up with its message instead of
  // killing the process or being lost.
  InstallTerminationHandler();
  std::unique_ptr<DiagnosticsLog> log;
  try {
    // The file waits until the run has taken its output folder (or the program ends).
    log = std::make_unique<DiagnosticsLog>(cl.diag_file, cl.diag_level, true);
  } catch (int code) {
    // No log to hold the code: it goes to standard error beside the reason printed before it.
    if (ShellExitStatus(code) != code) {
      std::cerr << "exit code " << code << " (the shell sees exit status " << ShellExitStatus(code) << ")\n";
    }
    return code;
  }
  // A repeated request to end (or one that waited too long) ends the program at once, with the log
  // closed. Declared after the log, so that it stops before the log goes.
  const TerminationWatchdog watchdog(*log, TerminationWatchdog::kDefaultBound);
  // A link at the name of a file the program writes is replaced, and said so in the log.
  LinkSafeFile::ReportTo(log.get());
  struct StopReports {
    ~StopReports() { LinkSafeFile::ReportTo(nullptr); }
  } stop_reports;
  CurrentApplication = nullptr;
  LogBanner(*log);

  int exit_code = 0;
  try {
    // Usage errors stop the program before any run starts, wherever they stand on the line.
    if (argc <= 1 || !cl.unknown_options.empty()) {
      LogUsage(*log, ProgramName(argc, argv), cl.unknown_options);
      throw 2;
    }
    bool ctrl_c_left = false;  // a Ctrl-C came in the last step or the release of the run before
    for (int position : cl.control_files) {
      auto app = std::make_unique<ModellApplication>();
      // No signal may reach the object once it is discarded, also when an error unwinds the run.
      struct ClearCurrentApplication {
        ~ClearCurrentApplication() { CurrentApplication = nullptr; }
      } clear_current;
      // The Ctrl-C handler disarms itself until a menu has answered; no menu answers once a run has
      // ended, so this run's set-up takes that Ctrl-C (and any later one) at its first check.
      ArmCtrlC();
      if (ctrl_c_left) std::raise(SIGINT);
      app->init(log.get(), argc, argv, position);
      CurrentApplication = app.get();
      exit_code = 0;
      InstallRunSignalHandlers();
      exit_code = app->run();
      app->ClearMemory();
      ctrl_c_left = app->CtrlCState == 1;
      // A run ended by SIGTERM or SIGHUP: the program was asked to end, so no further run starts.
      if (TerminationSignal != 0) break;
    }
  } catch (int code) {
    CurrentApplication = nullptr;
    return Abort(*log, code);
  } catch (const std::bad_alloc&) {
    CurrentApplication = nullptr;
    *log << "FATAL: out of memory" << "[end-entry]";
    return Abort(*log, kExitUnexpectedException);
  } catch (const std::exception& e) {
    CurrentApplication = nullptr;
    *log << "FATAL: unexpected error: " << std::string(e.what()) << "[end-entry]";
    return Abort(*log, kExitUnexpectedException);
  } catch (...) {
    CurrentApplication = nullptr;
    *log << "FATAL: unexpected error of unknown kind" << "[end-entry]";
    return Abort(*log, kExitUnexpectedException);
  }

  *log << "exitcode " << exit_code << "[end-entry]";
  *log << "o.k.\n\nthe end." << "[end-entry]";
  return exit_code;
}
