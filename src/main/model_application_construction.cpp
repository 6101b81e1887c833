// Construction and wiring of the run: every component in its fixed order, and the hand-overs
// between them.
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

#include "framework/diagnostics_log.h"
#include "framework/test_pause_point.h"
#include "main/model_application.h"
#include "main/signal_handlers.h"
#include "main/statistics_row_coverage.h"
#include "meteo/record_scan.h"
#include "setup/lake_grid_check.h"

namespace {

constexpr const char* kLakeSection = "[lake_model]";

// Runs make(), a component's construction, and turns any failure that is no integer code into
// other_failure, as the component's own set-up does.
template <typename Make>
auto Construct(DiagnosticsLog& log, const char* module, int other_failure, Make&& make) {
  try {
    return make();
  } catch (int) {
    throw;
  } catch (const std::exception& e) {
    log << "FATAL: unexpected failure while building module " << module << ": " << e.what() << "[end-entry]";
    throw other_failure;
  } catch (...) {
    log << "FATAL: unexpected failure while building module " << module << "[end-entry]";
    throw other_failure;
  }
}

}  // namespace

DumpOptions ParseDumpOptions(DiagnosticsLog& log, int argc, char** argv) {
  DumpOptions options;
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    if (std::strstr(argument, "-dumpmode")) {
      options.dump = true;
      const char* colon = std::strchr(argument, ':');
      if (!colon || colon[1] == '\0') continue;
      const char* text = colon + 1;
      char* rest = nullptr;
      errno = 0;
      const long number = std::strtol(text, &rest, 10);
      const int error = errno;
      if ((error == ERANGE && (number == LONG_MAX || number == LONG_MIN)) || (error != 0 && number == 0) ||
          rest == text) {
        log << "FATAL: Error (C-lib errno: " << error
            << ") in argument list: invalid number of max dumpfiles given in argument " << argument << ", stopped at "
            << rest << " LONG_MAX is defined as" << static_cast<long>(LONG_MAX) << "[end-entry]";
        throw ModellApplication::kBadDumpFileCount;
      }
      log << "INFO: max dumpfiles given in argument " << argument << " read as " << number
          << "(__cplusplus defined as " << 199711 << ")"
          << "[end-entry]";
      options.max_files = number;
    } else if (std::strstr(argument, "-closeAfterDump")) {
      options.close_after_dump = true;
    } else if (std::strstr(argument, "-repairAfterDump")) {
      options.repair_after_dump = true;
    }
  }
  return options;
}

void ModellApplication::CheckCode(int code) {
  if (code != 0) throw code;
  StopIfTerminated();
}

void ModellApplication::StopIfTerminated() {
  if (TerminationSignal == 0) return;
  *logger << "FATAL: " << TerminationSignalName()
          << " received during the set-up: the run stops before its first step; no output of this run was "
             "written, the outputs of earlier runs are as they were"
          << "[end-entry]";
  throw kTerminatedInSetUp;
}

void ModellApplication::TakeOutputFolder() {
  try {
    TestPausePoint::Reach("output-folder");
    FolderLock.Acquire(Defaults->DefaultOutputDirectory, ControlFilePath, *logger);
    TestPausePoint::Reach("output-folder-taken");
  } catch (int code) {
    // Another run writes there, its diagnostics file perhaps under the same name: this run leaves
    // it alone and says why on the console only.
    if (code == OutputFolderLock::kFolderInUse) logger->DiscardFile();
    throw;
  }
  // A commit an earlier run in this folder left unfinished is completed before anything is written.
  // The control file's folder as the run names it ("" for the working folder).
  const std::size_t slash = ControlFilePath.rfind('/');
  const std::string control_folder = slash == std::string::npos ? std::string() : ControlFilePath.substr(0, slash + 1);
  // Runs with sibling output folders started in one working folder at once would write one
  // diagnostics file: the second stops and names the first, whose file stays whole.
  if (const std::string holder = logger->StartFile(); !holder.empty()) {
    logger->DiscardFile();
    *logger << "FATAL: the diagnostics file " << logger->FileName() << " is in use by another run (" << holder
            << "), whose output folder is another one; runs at the same time in one working folder each need a "
               "diagnostics file of their own: name one with -diagfile: (this run wrote nothing)"
            << "[end-entry]";
    throw OutputFolderLock::kFolderInUse;
  }
  OutputTransaction::Recover(FolderLock.Folder(), control_folder, *logger);
  Outputs.Begin(FolderLock.Folder(), control_folder);
  Defaults->WriteExpandedControlFile();
}

void ModellApplication::BuildComponents(int argc, char** argv) {
  int code = 0;
  try {
    Grids = std::make_unique<GridStore>();
  } catch (const std::bad_alloc&) {
    *logger << "FATAL: no free memory for creating grids " << "[end-entry]";
    throw 1;
  }
  Registry = std::make_unique<OutputRegistry>(OutputRegistry::kEntries);
  RegistryCapacity = OutputRegistry::kCapacity;
  // The statistics tables are created (emptied) only once the whole set-up has succeeded (init).
  Registry->DeferTableFiles();

  Defaults = Construct(*logger, "defaults", kOtherConstructorFailure, [&] {
    return std::make_unique<defaultini>(code, logger, ControlFilePath, Registry.get(), RegistryCapacity,
                                        defaultini::kModelVariant, Grids.get());
  });
  CheckCode(code);
  for (bool done = false; !done;) {
    Defaults->InitStep(done);
    // The first step reads the general sections from the expanded copy in memory: from then on the
    // output folder is known, and nothing has been written yet, neither there nor beside the
    // control file nor into the diagnostics file.
    if (!FolderLock.Held()) TakeOutputFolder();
    StopIfTerminated();
  }
  Defaults->InitGridStatistics();
  Defaults->HandOverSettings(Settings);
  Defaults->SetReady(1);
  ExpandedControlFilePath = Settings.ExpandedControlFile;
  MeteoNames = Settings.MeteoNames;
  LastSetupGridIndex = Settings.GridCount + 2;
  Defaults->ReadSpinUpAndCreateHRUs(SpinUp, doTemperaturePreSpinUp, repeatCnt, Hrus);
  WarnIfLakesHaveNoGrid(logger, ExpandedControlFilePath, *Grids);

  BuildInterpolators();

  TracerSettings = Construct(*logger, "tracer_ini", kOtherConstructorFailure, [&] {
    return std::make_unique<tracer_ini_class>(code, logger, ExpandedControlFilePath, TracerCount, Tracers);
  });
  CheckCode(code);
  TracerSettings->SetReady(1);

  BuildSubmodels();

  // The dump options of the command line go to the soil columns.
  Dump = ParseDumpOptions(*logger, argc, argv);
  Unsatzon->SetDumpMode(Dump.dump, Dump.close_after_dump, Dump.repair_after_dump, Dump.max_files);

  Evapotranspiration->ReadLakeParameters(kLakeSection);
  Snow->ReadLakeParameters(kLakeSection);

  const std::string& path = ExpandedControlFilePath;
  SurfaceRouting = Construct(*logger, "SurfaceRoutingModel", kOtherConstructorFailure, [&] {
    return std::make_unique<surfaceroutingclass>(code, logger, Registry.get(), RegistryCapacity, "SurfaceRoutingModel",
                                                 path, Grids.get(), Settings, SpinUp, &Hrus, Substeps);
  });
  CheckCode(code);
  Irrigation = Construct(*logger, "irrigation", kOtherConstructorFailure, [&] {
    return std::make_unique<irrigationclass>(code, logger, Registry.get(), RegistryCapacity, "irrigation", path,
                                             Grids.get(), Settings, SpinUp, &Hrus, Unsatzon->Subbasins);
  });
  CheckCode(code);
  Groundwater = Construct(*logger, "groundwater_flow", kOtherConstructorFailure, [&] {
    return std::make_unique<gwflowclass>(code, logger, Registry.get(), RegistryCapacity, "groundwater_flow", path,
                                         Grids.get(), Settings, SpinUp, &Hrus, Unsatzon->Subbasins, Substeps);
  });
  CheckCode(code);
  Evapotranspiration->SetSubsteps(Substeps);
  Unsatzon->GroundwaterSwitch = Groundwater->FlowControlParameter != 0 ? 1 : 0;

  InitTracerGridsOfSubmodels();

  Routing = Construct(*logger, "routing_model", kOtherConstructorFailure, [&] {
    return std::make_unique<abflussmodellklasse>(code, logger, Registry.get(), RegistryCapacity, "routing_model",
                                                 path, Grids.get(), Settings, SpinUp, &Hrus, Unsatzon->Subbasins,
                                                 TracerCount, Tracers, Unsatzon->ReadMode);
  });
  CheckCode(code);
  WireRunoffAndRouting();

  SpecialOutput = Construct(*logger, "special_output", SpecialOutputClass::kOtherFailure, [&] {
    return std::make_unique<SpecialOutputClass>(logger, "special_output", path, Grids.get(), Registry.get(), Settings,
                                                SpinUp != 0, &Hrus, code, Substeps);
  });
  CheckCode(code);
  Defaults->ResolveExchangeEntities(Registry.get(), RegistryCapacity);
}

void ModellApplication::BuildInterpolators() {
  const int n = static_cast<int>(MeteoNames.empty() ? 0 : MeteoNames.size() - 1);
  Interpolators.clear();
  Interpolators.resize(static_cast<std::size_t>(n) + 1);
  for (int m = 1; m <= n; ++m) {
    const int free_index = Grids->FirstFreeIndex();
    if (free_index >= GridStore::kRefusedIndex) {
      *logger << "FATAL: no more free grids in memeory, (max. " << GridStore::kRefusedIndex << ")!"
              << "[end-entry]";
      throw 12;
    }
    const std::string& name = MeteoNames[static_cast<std::size_t>(m)];
    int code = 0;
    auto interpolator = Construct(*logger, name.c_str(), kOtherConstructorFailure, [&] {
      return std::make_unique<meteointerpol>(code, logger, Registry.get(), RegistryCapacity, name,
                                             Settings.min_to_int_end, Settings, ExpandedControlFilePath, Grids.get(),
                                             free_index, SpinUp, &Hrus);
    });
    Interpolators[static_cast<std::size_t>(m)] = std::move(interpolator);
    CheckCode(code);
    meteointerpol& interpolator_m = *Interpolators[static_cast<std::size_t>(m)];
    interpolator_m.SetWarnings(Settings.WarningsSwitch);
    interpolator_m.SetMinToIntEndHours(Settings.min_to_int_end / 60);
    // Irrigation amounts are given only where irrigation happens: no warning about far stations.
    if (name.find("irrigation_amounts") != std::string::npos) interpolator_m.SetWarnings(0);
    interpolator_m.SetReady(1);
  }

  // The dates of every input were read over the run's period when it was opened; they must end
  // together, and the records of the first input set the model step the submodels run in.
  std::vector<RecordScan> scans;
  for (int m = 1; m <= n; ++m) {
    const meteointerpol& interpolator = *Interpolators[static_cast<std::size_t>(m)];
    if (!interpolator.HasInputs()) continue;
    const std::vector<RecordScan>& own = interpolator.Inputs().RecordScans();
    scans.insert(scans.end(), own.begin(), own.end());
  }
  CheckRecordsEndTogether(*logger, scans);
  data_end_before_end_date_ = WarnDataEndBeforeEndDate(*logger, scans, Settings.End, data_end_);
  if (n >= 1 && Interpolators[1]->HasInputs()) {
    const std::vector<RecordScan>& first = Interpolators[1]->Inputs().RecordScans();
    if (!first.empty()) Settings.ModelStepMinutes = static_cast<double>(first.front().stepMinutes);
  }
}

// From the regional superposition to the unsaturated zone.
void ModellApplication::BuildSubmodels() {
  int code = 0;
  const std::string& path = ExpandedControlFilePath;
  // Reports its failures by throwing the code itself.
  Superposition = Construct(*logger, "RegionalSuperposition", kOtherConstructorFailure, [&] {
    return std::make_unique<RegionalSuperposition>(code, logger, Registry.get(), RegistryCapacity,
                                                   "RegionalSuperposition", path, Grids.get(), Settings, SpinUp,
                                                   &Hrus);
  });

  std::vector<meteointerpol*> interpolators(Interpolators.size(), nullptr);
  for (std::size_t j = 1; j < Interpolators.size(); ++j) interpolators[j] = Interpolators[j].get();
  const int n = static_cast<int>(Interpolators.size()) - 1;
  PrecipitationCorrection = Construct(*logger, "precipitation_correction", kOtherConstructorFailure, [&] {
    return std::make_unique<precicorrclass>(code, logger, interpolators, MeteoNames, path, Settings, n, Grids.get(),
                                            SpinUp, &Hrus);
  });
  CheckCode(code);
  PrecipitationCorrection->SetMaximumElevation(Defaults->GetMaxElevation());
  PrecipitationCorrection->SetReady(1);

  RadiationCorrection = Construct(*logger, "radiation_correction", kOtherConstructorFailure, [&] {
    return std::make_unique<expokorrklasse>(code, logger, Registry.get(), RegistryCapacity, "radiation_correction",
                                            path, Grids.get(), Settings, SpinUp, &Hrus);
  });
  CheckCode(code);
  RadiationCorrection->SetReady(1);

  Evapotranspiration = Construct(*logger, "evapotranspiration", kOtherConstructorFailure, [&] {
    return std::make_unique<verdunstungsmodellklasse>(code, logger, Registry.get(), RegistryCapacity,
                                                      "evapotranspiration", path, Grids.get(), Settings, SpinUp,
                                                      &Hrus);
  });
  CheckCode(code);
  Evapotranspiration->SetCorrectedRadiation(RadiationCorrection->GetResultGrid());

  Snow = Construct(*logger, "snow_model", kOtherConstructorFailure, [&] {
    return std::make_unique<schneemodellklasse>(code, logger, Registry.get(), RegistryCapacity, "snow_model", path,
                                                Grids.get(), Settings, SpinUp, &Hrus);
  });
  CheckCode(code);
  Snow->SetCorrectedRadiation(RadiationCorrection->GetResultGrid());
  Evapotranspiration->SetSnowStorage(Snow->GetSnowStorage());
  Evapotranspiration->SetSnowMethod(Snow->GetSnowMethod());
  Evapotranspiration->SetReady(1);

  Interception = Construct(*logger, "interception_model", kOtherConstructorFailure, [&] {
    return std::make_unique<interzeptionsmodellklasse>(code, logger, Registry.get(), RegistryCapacity,
                                                       "interception_model", path, Grids.get(), Settings, SpinUp,
                                                       &Hrus);
  });
  CheckCode(code);
  InterceptionMethod = Interception->GetInterceptionMethod();
  InterceptionFirst = InterceptionMethod > 10;
  Snow->SetPrecipitationSource(InterceptionFirst);

  SiltingUp = Construct(*logger, "SiltingUpModel", kOtherConstructorFailure, [&] {
    return std::make_unique<siltingupclass>(code, logger, Registry.get(), RegistryCapacity, "SiltingUpModel", path,
                                            Grids.get(), Settings, SpinUp, &Hrus);
  });
  CheckCode(code);
  SiltingUp->SetInterceptionFirst(InterceptionFirst);

  Substeps = Defaults->ReadGroundwaterSubsteps();
  Unsatzon = Construct(*logger, "unsatzon_model", kOtherConstructorFailure, [&] {
    return std::make_unique<unsatzonmodellklasse>(code, logger, Registry.get(), RegistryCapacity, "unsatzon_model",
                                                  path, Grids.get(), Settings, SpinUp, &Hrus, Substeps);
  });
  CheckCode(code);
  Unsatzon->UpdateMaxPumping();
  Unsatzon->SelectInputGrid(InterceptionFirst);
  // Hamon, Wendling and Haude give one rate per cell, which the bare soil evaporates.
  const int et_method = Evapotranspiration->FlowControlParameter != 0 ? Evapotranspiration->method : 0;
  Unsatzon->BareSoilTakesTheRate = et_method >= 2 && et_method <= 4;
}

void ModellApplication::InitTracerGridsOfSubmodels() {
  int code = 0;
  const auto init_tracers = [&](teilmodellklasse& submodel) {
    submodel.InitTracerGrids(code, TracerCount, Tracers, Registry.get(), RegistryCapacity);
    CheckCode(code);
  };
  init_tracers(*Irrigation);
  init_tracers(*Snow);
  init_tracers(*Interception);
  Interception->SetReady(1);
  init_tracers(*SiltingUp);
  SiltingUp->SetReady(1);
  init_tracers(*Groundwater);
  init_tracers(*Unsatzon);
  Unsatzon->SetReady(1);
  init_tracers(*SurfaceRouting);
  SurfaceRouting->SetReady(1);
}

void ModellApplication::WireRunoffAndRouting() {
  const bool routing_on = Routing->FlowControlParameter > 0;
  // Surface routing takes over the runoff concentration of the unsaturated zone.
  if (SurfaceRouting->FlowControlParameter > 0) {
    SurfaceRouting->SetUnsatzonQBb(Unsatzon->GetQBb());
    SurfaceRouting->SetUnsatzonKelsqd(Unsatzon->GetKelsqd());
    SurfaceRouting->SetUnsatzonKelsqi(Unsatzon->GetKelsqi());
    SurfaceRouting->ReadStorageSection(Unsatzon->GetStorageFileName(), Unsatzon->ReadMode);
    Unsatzon->SetImmediateRunoff(1);
    if (routing_on) Routing->SetRunoffInput(SurfaceRouting->GetQg());
  } else if (routing_on) {
    Routing->SetRunoffInput(Unsatzon->GetQg());
  }
  Routing->InitLakeModel(InterceptionFirst);
  if (routing_on) {
    Routing->InitRouting();
    Routing->SetIrrigationDemand(Irrigation->GetIrrigationDemand());
    Groundwater->SetRiverflowTable(Unsatzon->GetRiverflowTable());
    Routing->LinkRiverflowTable(Unsatzon->GetRiverflowTable());
    Routing->ReadStorageSection(Unsatzon->GetStorageFileName(), Unsatzon->ReadMode);
    Routing->SetReady(1);
  }

  // Also without routing: its getters then hand over null, which irrigation refuses while on.
  Irrigation->SetRiverflowTable(Unsatzon->GetRiverflowTable());
  Irrigation->SetUnsatzonQg(Unsatzon->GetQg());
  Irrigation->LinkTracerStorage();
  Irrigation->SetMaxIrrigation(Routing->GetMaxIrrig(), Routing->GetMaxIrrigFromReservoirs());
  Irrigation->SetRoutingTarget(Routing->GetRoutingTarget());
  Irrigation->SetAbfrel(Routing->GetAbfrel());
  Irrigation->SetReady(1);

  Groundwater->SetUnsatzonQg(Unsatzon->GetQg());
  Groundwater->SetReady(1);

  if (Snow->FlowControlParameter > 0) {
    Snow->SetUnsatzonQg(Unsatzon->GetQg());
    Snow->ReadStorageSection(Unsatzon->GetStorageFileName(), Unsatzon->ReadMode);
    Snow->SetReady(1);
  }
}

void ModellApplication::WarnIncompleteStatisticsRows() {
  // Spin-up passes repeat the period and run on through the tables' rows: left to the user.
  if (SpinUp == 1 && repeatCnt > 1) return;
  const ModelDate& end = data_end_before_end_date_ ? data_end_ : Settings.End;
  const auto step = static_cast<std::int64_t>(Settings.ModelStepMinutes);
  if (step <= 0 || !DateFieldsInRange(end) || !DateFieldsInRange(Settings.Start)) return;
  const std::int64_t steps = (DateMinutes(end) - DateMinutes(Settings.Start)) / step + 1;
  WarnIncompleteLastRows(*logger, Registry->DeferredTables(), Settings.Start, steps, step);
}
