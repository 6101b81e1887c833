#pragma once

#include <chrono>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "framework/general_settings.h"
#include "framework/grid_store.h"
#include "framework/hru_list.h"
#include "framework/memory_handling.h"
#include "framework/model_date.h"
#include "framework/output_registry.h"
#include "framework/output_transaction.h"
#include "framework/special_output.h"
#include "framework/tracer_record.h"
#include "main/output_folder_lock.h"
#include "meteo/meteo_interpolator.h"
#include "meteo/precipitation_correction.h"
#include "meteo/radiation_correction.h"
#include "meteo/regional_superposition.h"
#include "routing/discharge_routing_model.h"
#include "routing/surface_routing_model.h"
#include "setup/defaultini.h"
#include "setup/tracer_settings.h"
#include "snow/snow_model.h"
#include "subsurface/groundwater_flow_model.h"
#include "subsurface/unsaturated_zone_model.h"
#include "surface/evapotranspiration_model.h"
#include "surface/interception_model.h"
#include "surface/irrigation_model.h"
#include "surface/silting_up_model.h"

class DiagnosticsLog;

// The dump options of the command line, for the soil columns of the unsaturated zone.
struct DumpOptions {
  bool dump = false;
  bool close_after_dump = false;
  bool repair_after_dump = false;
  long max_files = 0;  // 0: no limit
};

// Reads the dump options from arguments 1..argc-1: "-dumpmode[:n]", "-closeAfterDump" and
// "-repairAfterDump" anywhere inside an argument. A bad n stops with code 1061.
DumpOptions ParseDumpOptions(DiagnosticsLog& log, int argc, char** argv);

// One model run for one control file: init builds every component, run drives the time loop,
// ClearMemory flushes and releases. The program entry discards the object afterwards.
class ModellApplication : public memory_handling {
 public:
  static constexpr int kOtherConstructorFailure = 103;  // a component constructor failed without a code
  static constexpr int kBadDumpFileCount = 1061;
  static constexpr int kNoPreSpinUpTemperature = 1035;
  // SIGTERM or SIGHUP before the first step: the status of a run ended on request.
  static constexpr int kTerminatedInSetUp = 99;
  static constexpr int kCommitError = 26;  // an output of the run could not be renamed into place

  ModellApplication() = default;
  ~ModellApplication() override = default;

  // Builds the run for the control file at argv[control_file_position]; throws an integer code.
  void init(DiagnosticsLog* log, int argc, char** argv, int control_file_position);
  // Runs the time loop; returns CtrlCState when the loop ends (0, or 99 after menu option 1).
  virtual int run();
  // Flushes every output, lets the stateful submodels write their state sections and releases and
  // deletes every component.
  virtual void ClearMemory();
  // Waits ticks of the processor clock (slept on the wall clock) and returns the clock.
  virtual std::clock_t Delay(long ticks);
  // Waits until path can be opened for reading; a Ctrl-C opens the waiting menu. False when a
  // SIGTERM or SIGHUP (or a Ctrl-C without an answer to the menu) ended the wait before the file came.
  virtual bool WaitForFile(const std::string& path, long ticks);
  // Writes text to "Flumo_ZEV_temporary_semaphore.file" and moves it to target (code 106 on failure).
  void WriteSemaphoreFile(const std::string& target, const char* text);

  // Ctrl-C menu of the time loop; reads one word from in.
  void CtrlCMenu(std::istream& in);
  // Menu shown while waiting for the synchronisation file; throws 98 on option 2.
  void WaitCtrlCMenu(const std::string& path, std::istream& in);

  // The temperature pre-spin-up with the first interpolator, which must be "temperature" (code 1035).
  void PreSpinUp();
  // Coupling at the start of a step (model date ActDate) and after its end test: waits for the
  // synchronisation file and reads the external grids when an interval begins; writes the exchange
  // and the inform file when it ends, else accumulates. Without interpolators the end takes
  // ActDate as the date of the next record.
  void BeginCouplingStep();
  void EndCouplingStep();

  // From the signal handler: sets the floating-point-error flag of the eight flagged submodels.
  // False, and nothing set, when the unsaturated zone's flag is already set.
  bool FlagFloatingPointError();

  volatile std::sig_atomic_t CtrlCState = 0;
  ModelDate ActDate;
  ModelDate LastCouplingDate{-1, -1, -1, -1};  // model date at the start of the coupling interval
  char CouplingInterval = 'I';
  short StepFinished = 0;
  std::string ControlFilePath;          // exactly as on the command line
  std::string ExpandedControlFilePath;  // the preprocessed copy every component reads
  std::vector<std::string> MeteoNames;  // 1..n, one interpolator per name
  GeneralSettings Settings;             // as the set-up object handed them over
  int LastSetupGridIndex = 0;           // last grid-store entry taken by the set-up object
  int Substeps = 1;                     // sub-steps of the soil, surface and groundwater models
  int TracerCount = 0;
  TracerRecord* Tracers = nullptr;  // 0..TracerCount, owned by TracerSettings
  int SpinUp = 0;
  int doTemperaturePreSpinUp = 0;
  int repeatCnt = 0;
  HruList Hrus;
  int InterceptionMethod = 0;
  bool InterceptionFirst = false;  // interception runs before snow (method above 10)
  DumpOptions Dump;

  // The run's claim on its output folder, from the reading of the general sections to the end of
  // the run (declared before the components, so it is let go only after all of them are gone).
  OutputFolderLock FolderLock;
  // The outputs of the run, written under staged names and put in place when it has ended well
  // (after the lock, so that it ends before the folder is let go).
  OutputTransaction Outputs;

  // The grids and statistics tables of the run, shared by every component.
  std::unique_ptr<GridStore> Grids;
  std::unique_ptr<OutputRegistry> Registry;
  int RegistryCapacity = 0;

  // Components, in the order in which they are built.
  std::unique_ptr<defaultini> Defaults;
  std::vector<std::unique_ptr<meteointerpol>> Interpolators;  // 1..n; entry 0 empty
  std::unique_ptr<tracer_ini_class> TracerSettings;
  std::unique_ptr<RegionalSuperposition> Superposition;
  std::unique_ptr<precicorrclass> PrecipitationCorrection;
  std::unique_ptr<expokorrklasse> RadiationCorrection;
  std::unique_ptr<verdunstungsmodellklasse> Evapotranspiration;
  std::unique_ptr<schneemodellklasse> Snow;
  std::unique_ptr<interzeptionsmodellklasse> Interception;
  std::unique_ptr<siltingupclass> SiltingUp;
  std::unique_ptr<unsatzonmodellklasse> Unsatzon;
  std::unique_ptr<surfaceroutingclass> SurfaceRouting;
  std::unique_ptr<irrigationclass> Irrigation;
  std::unique_ptr<gwflowclass> Groundwater;
  std::unique_ptr<abflussmodellklasse> Routing;
  std::unique_ptr<SpecialOutputClass> SpecialOutput;

  void SetMenuInput(std::istream* in) { menu_input_ = in; }

 private:
  // Builds and wires the components of the run in their fixed order (the part of init between
  // its first and last entries).
  void BuildComponents(int argc, char** argv);
  void BuildInterpolators();
  // A component's construction code: throws it when not 0, and stops the set-up after SIGTERM or
  // SIGHUP.
  void CheckCode(int code);
  // After SIGTERM or SIGHUP during the set-up: a FATAL entry and code 99 (nothing of the run's
  // outputs is written before its first step, so nothing of an earlier run is lost).
  void StopIfTerminated();
  // Takes the output folder once the general sections are read; then the held diagnostics file
  // starts and the expanded control file is written. A folder in use: the diagnostics file is
  // given up and code 108.
  void TakeOutputFolder();
  void BuildSubmodels();
  // One WARNING per statistics table whose last row the run's period does not complete.
  void WarnIncompleteStatisticsRows();
  void InitTracerGridsOfSubmodels();
  void WireRunoffAndRouting();
  // Start of run: the pre-spin-up and whether any step is made.
  void StartSpinUp();
  // Ctrl-C check at the start of a step: opens the menu when Ctrl-C was pressed; after SIGTERM or
  // SIGHUP ends the run after this step without asking.
  void CheckCtrlC();
  // After SIGTERM or SIGHUP (or a Ctrl-C no menu could answer): says so once and ends the run
  // after this step, as the menu answer 1.
  void EndOnTerminationSignal();
  // True (with a WARNING, and the Ctrl-C taken as a request to end the program) when no answer to
  // a Ctrl-C menu could be read: standard input is at its end.
  bool NoAnswerToTheMenu(const std::string& word);
  // Menu answer 1: the interpolators and submodels take the current date as their end date, so the
  // run ends after this step with all outputs written (CtrlCState 99).
  void EndAfterThisStep();
  // At the first step of a new simulated month: appends the buffered rows of every table, point
  // file and special output, so that a run killed without warning loses at most one month.
  void FlushAtNewMonth();
  // After each step: counts it and, after the last step of a simulated day, logs how far the run
  // is (step k of n, percentage) and, from the second day on, the expected time left (a DEBUG
  // entry, as the progress lines of the submodels; the end line too).
  void ReportProgress();
  // The last lines of a run that ended normally or after a menu answer or signal: the simulated
  // period, the wall time and the output folder; the warnings and errors of the run and the
  // diagnostics file that holds them. outputs_now: where the output folder stands now (empty: as
  // named), said when it was renamed or moved during the run.
  void ReportEnd(const std::string& outputs_now);
  static std::string DurationText(double seconds);
  // Model date of the step from the current record of interpolator 1 (-9999 without one).
  void ReadModelDate();
  // The work of one step, from the coupling start to the next record of every interpolator.
  void StepWork();
  // The end of a pass after the end test: coupling end and spin-up repetition (run number r).
  void EndOfPass(int& r);
  // Flush of every buffered output, in the order of the Ctrl-C menu (choice 3) or of the end.
  void FlushForMenu();
  // After a failure in the time loop: writes the buffered rows of every statistics table and point
  // file, so that a run stopping on day 75 keeps its 74 days. A failure while flushing is logged
  // and leaves the code of the first failure as the run's result.
  void FlushAfterFailure();
  void FlushAtEnd();
  void ReleaseComponents();
  // Puts every output of the ended run in place (OutputTransaction::Commit); code 26 when one fails.
  void CommitOutputs();
  void DeleteComponents();
  std::istream& MenuInput();

  std::istream* menu_input_ = nullptr;  // standard input unless a test supplies one
  bool termination_logged_ = false;     // the signal that ends the run has been reported
  int warnings_before_ = 0;             // warnings and errors logged before this run
  int errors_before_ = 0;
  struct RunProgress {
    std::int64_t steps = 0;         // steps computed
    std::int64_t step_minutes = 0;  // between the first two records; 0 while unknown
    ModelDate first;                // date of the first step
    ModelDate last;                 // date of the last step computed
    std::chrono::steady_clock::time_point wall_start;  // start of run()
    std::chrono::steady_clock::time_point loop_start;  // start of the first step
  } progress_;
  ModelDate previous_step_date_{-1, -1, -1, -1};  // date of the step before, -1 before the first
  // Where the station data end when that is before the end of [model_time] (the run ends there):
  // the set-up warns, and the end line says so again.
  bool data_end_before_end_date_ = false;
  ModelDate data_end_;

  friend class ModellApplicationTest;
};
