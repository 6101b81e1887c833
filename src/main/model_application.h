#pragma once

#include <csignal>
#include <ctime>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "framework/general_settings.h"
#include "framework/grid_store.h"
#include "framework/memory_handling.h"
#include "framework/model_date.h"
#include "framework/output_registry.h"
#include "framework/tracer_record.h"
#include "setup/defaultini.h"
#include "setup/tracer_settings.h"

class DiagnosticsLog;

// One model run for one control file: init builds every component, run drives the time loop,
// ClearMemory flushes and releases. The program entry discards the object afterwards.
class ModellApplication : public memory_handling {
 public:
  ModellApplication() = default;
  ~ModellApplication() override = default;

  // Builds the run for the control file at argv[control_file_position]; throws an integer code.
  void init(DiagnosticsLog* log, int argc, char** argv, int control_file_position);
  // Runs the time loop; returns CtrlCState when the loop ends (0, or 99 after menu option 1).
  virtual int run();
  virtual void ClearMemory();
  // Waits ticks of the processor clock (slept on the wall clock) and returns the clock.
  virtual std::clock_t Delay(long ticks);
  // Waits until path can be opened for reading; a Ctrl-C opens the waiting menu.
  virtual bool WaitForFile(const std::string& path, long ticks);
  // Writes text to "Flumo_ZEV_temporary_semaphore.file" and moves it to target (code 106 on failure).
  void WriteSemaphoreFile(const std::string& target, const char* text);

  // Ctrl-C menu of the time loop; reads one word from in.
  void CtrlCMenu(std::istream& in);
  // Menu shown while waiting for the synchronisation file; throws 98 on option 2.
  void WaitCtrlCMenu(const std::string& path, std::istream& in);

  // Records a floating-point error for the submodels; false when one was already recorded.
  bool FlagFloatingPointError();

  volatile std::sig_atomic_t CtrlCState = 0;
  ModelDate ActDate;
  short StepFinished = 0;
  std::string ControlFilePath;          // exactly as on the command line
  std::string ExpandedControlFilePath;  // the preprocessed copy every component reads
  std::vector<std::string> MeteoNames;  // 1..n, one interpolator per name
  GeneralSettings Settings;             // as the set-up object handed them over
  int LastSetupGridIndex = 0;           // last grid-store entry taken by the set-up object
  int Substeps = 1;                     // sub-steps of the soil, surface and groundwater models
  int TracerCount = 0;
  TracerRecord* Tracers = nullptr;  // 0..TracerCount, owned by TracerSettings

  // The grids and statistics tables of the run, shared by every component.
  std::unique_ptr<GridStore> Grids;
  std::unique_ptr<OutputRegistry> Registry;
  int RegistryCapacity = 0;

  // Components, in the order in which they are built.
  std::unique_ptr<defaultini> Defaults;
  std::unique_ptr<tracer_ini_class> TracerSettings;

 private:
  // Builds and wires the components of the run in their fixed order (the part of init between
  // its first and last entries).
  void BuildComponents();
  void StepWork();
  void EndOfPass();
  std::istream* menu_input_ = nullptr;  // standard input unless a test supplies one
  volatile std::sig_atomic_t fpe_flagged_ = 0;

  friend class ModellApplicationTest;

 public:
  void SetMenuInput(std::istream* in) { menu_input_ = in; }
};
