// One time step of the run: the order of the component calls, the coupling intervals, the
// temperature pre-spin-up and the spin-up repetitions.
#include <vector>

#include "framework/diagnostics_log.h"
#include "main/model_application.h"
#include "meteo/meteo_interpolator.h"
#include "setup/external_coupling.h"

void ModellApplication::StartSpinUp() {
  if (SpinUp <= 0) return;
  if (doTemperaturePreSpinUp > 0) PreSpinUp();
  if (repeatCnt <= 0) StepFinished = 1;
}

void ModellApplication::StepWork() {
  const std::int64_t h = ActDate.hour;
  const std::int64_t d = ActDate.day;
  const std::int64_t m = ActDate.month;
  const std::int64_t y = ActDate.year;
  const std::size_t n = Interpolators.size();

  BeginCouplingStep();

  // Meteorological input: regressions, precipitation correction on the stations (without regional
  // superposition) or on the grid, interpolation and superposition.
  for (std::size_t j = 1; j < n; ++j) {
    if (Interpolators[j]->Method == 10 || Interpolators[j]->Method == 11) {
      Interpolators[j]->ComputeStationRegression(0);
    }
  }
  if (Superposition->FlowControlParameter == 0) PrecipitationCorrection->CorrectStationData();
  std::vector<meteointerpol*> variables;
  for (std::size_t j = 1; j < n; ++j) variables.push_back(Interpolators[j].get());
  meteointerpol::InterpolateSteps(variables, h, d, m, y);
  Superposition->RunStep(h, d, m, y);
  if (Superposition->FlowControlParameter != 0 || PrecipitationCorrection->GridMode) {
    PrecipitationCorrection->CorrectGrid();
  }

  // Grids of the set-up object, with the step length of evapotranspiration (minutes).
  const int dt = Evapotranspiration->FlowControlParameter != 0 ? Evapotranspiration->GetTimeInterval() : 1440;
  Defaults->UpdatePeriodicGrids(h, d, m, y, dt);
  Defaults->UpdateParameters(h, d, m, y, dt);
  for (std::size_t j = 1; j < n; ++j) Interpolators[j]->WriteResultGrid();
  Superposition->WriteResults();

  RadiationCorrection->RunStep(h, d, m, y);
  Evapotranspiration->RunPotentialEvaporation(h, d, m, y);
  Irrigation->RunStep(h, d, m, y);
  Evapotranspiration->RunSnowEvaporation(h, d, m, y);
  if (InterceptionFirst) {
    Interception->RunStep(h, d, m, y);
    Snow->RunStep(h, d, m, y);
  } else {
    Snow->RunStep(h, d, m, y);
    Interception->RunStep(h, d, m, y);
  }
  SiltingUp->RunStep(h, d, m, y);

  Unsatzon->PrepareStep(h, d, m, y);
  SurfaceRouting->PrepareStep(h, d, m, y);
  Evapotranspiration->BeginRealEvaporation(h, d, m, y);
  Groundwater->BeginStep(h, d, m, y);
  const int substeps = Unsatzon->GetSubsteps();
  for (int k = 1; k <= substeps; ++k) {
    Unsatzon->RunStep(h, d, m, y);
    SurfaceRouting->RunStep(h, d, m, y);
    Evapotranspiration->SubStepHook(h, d, m, y);
    Groundwater->RunStep(h, d, m, y);
    SpecialOutput->WriteStep(h, d, m, y, 1, k);
  }
  Unsatzon->UpdateMaxPumping();
  Unsatzon->ConcentrateRunoff(h, d, m, y);
  SurfaceRouting->ConcentrateRunoff(h, d, m, y);
  Evapotranspiration->FinishRealEvaporation(h, d, m, y);
  Groundwater->WriteGrids(h, d, m, y);

  Routing->RunStep(h, d, m, y);

  Defaults->WriteStandardGrids(h, d, m, y);
  Defaults->WriteVariableGrids(h, d, m, y);
  Defaults->BeginGridStatistics();
  Defaults->AddGridStatistics();
  Defaults->EndGridStatistics(y, m, d, h);
  SpecialOutput->WriteStep(h, d, m, y, 0, 0);

  for (std::size_t j = 1; j < n; ++j) Interpolators[j]->ReadNextRecord();
}

void ModellApplication::EndOfPass(int& r) {
  EndCouplingStep();
  // A run ended by Ctrl-C option 1 (99) is not repeated.
  if (SpinUp == 1 && StepFinished == 1 && r < repeatCnt && CtrlCState != 99) {
    *logger << "INFO: SpinUp reached end of defined time range for run #" << r
            << ", resetting inputs and starting again now (repetition " << r + 1 << " of " << repeatCnt << ")"
            << "[end-entry]";
    StepFinished = 0;
    for (std::size_t j = 1; j < Interpolators.size(); ++j) {
      Interpolators[j]->RewindInputs();
      Interpolators[j]->ReadNextRecord();
    }
    ++r;
  }
}

void ModellApplication::BeginCouplingStep() {
  if (!Defaults->IsCouplingActive()) return;
  CouplingInterval = Defaults->GetCouplingInterval();
  if (!ExternalCoupling::IntervalBegins(CouplingInterval, ActDate, LastCouplingDate)) return;
  if (!WaitForFile(Defaults->GetSemaphoreFile(), static_cast<long>(Defaults->GetScanInterval()))) {
    // Ended by a signal while waiting: this step becomes the last one, computed with the external
    // grids of the previous interval, so that every output and the state are written as after the
    // Ctrl-C answer "end after this step".
    *logger << "WARNING: the run ends without the external grids of " << Defaults->GetSemaphoreFile()
            << "; its last step keeps those of the previous coupling interval" << "[end-entry]";
    CheckCtrlC();
    return;
  }
  LastCouplingDate = ActDate;
  Defaults->ReadExternalGrids(static_cast<std::uint64_t>(ActDate.year), static_cast<std::uint64_t>(ActDate.month),
                              static_cast<std::uint64_t>(ActDate.day), static_cast<std::uint64_t>(ActDate.hour));
  if (Defaults->ReadsExternalGWTable()) Unsatzon->ApplyExternalGWTable(Defaults->GetExternalTimeStep());
}

void ModellApplication::EndCouplingStep() {
  if (!Defaults->IsCouplingActive()) return;
  // Interpolator 1 stands at the next record now.
  if (Interpolators.size() > 1) ReadModelDate();
  CouplingInterval = Defaults->GetCouplingInterval();
  const bool finished = StepFinished == 1;
  if (!ExternalCoupling::IntervalEnds(CouplingInterval, finished, ActDate, LastCouplingDate)) {
    Defaults->AccumulateExchange();
    return;
  }
  const ModelDate& last = LastCouplingDate;
  Defaults->WriteExchange(static_cast<int>(last.day), static_cast<int>(last.month), static_cast<int>(last.year),
                          ActDate.day != last.day || finished, ActDate.month != last.month || finished,
                          ActDate.year != last.year || finished);
  const std::string& content = Defaults->GetInformContent();
  WriteSemaphoreFile(Defaults->GetInformFile(), content.c_str());
}

void ModellApplication::PreSpinUp() {
  meteointerpol* temperature = Interpolators.size() > 1 ? Interpolators[1].get() : nullptr;
  if (!temperature || temperature->ModuleName != "temperature") {
    *logger << "FATAL: temperature interpolation not found. This is required for pre-SpinUp! (no regions should be "
               "used for pre-SpinUp)"
            << "[end-entry]";
    throw kNoPreSpinUpTemperature;
  }
  while (StepFinished == 0) {
    CheckCtrlC();
    temperature->GetActualDate(ActDate.hour, ActDate.day, ActDate.month, ActDate.year);
    const std::int64_t h = ActDate.hour;
    const std::int64_t d = ActDate.day;
    const std::int64_t m = ActDate.month;
    const std::int64_t y = ActDate.year;
    if (temperature->Method == 10 || temperature->Method == 11) temperature->ComputeStationRegression(0);
    if (static_cast<double>(h) + Settings.min_to_int_end / 60 == 24) {
      *logger << "temperature pre-SpinUp " << static_cast<long>(d) << "." << static_cast<long>(m) << "."
              << static_cast<long>(y) << " " << static_cast<long>(h) << ". h "
              << "[end-entry]";
    }
    temperature->InterpolateStep(h, d, m, y);
    temperature->WriteResultGrid();
    Unsatzon->PreSpinUpStep(h, d, m, y);
    temperature->ReadNextRecord();
    if (temperature->IsFinished()) StepFinished = 1;
  }
  *logger << "INFO: pre-SpinUp reached end of defined time range. Soil-temperatures are going to be set now."
          << "[end-entry]";
  Unsatzon->FinishPreSpinUp();
  StepFinished = 0;
  temperature->RewindInputs();
  temperature->ReadNextRecord();
}
