// End of the run: flushing the buffered outputs, the state sections of the storage content file
// and the release of every component, each in its fixed order.
#include "framework/diagnostics_log.h"
#include "framework/storage_content_file.h"
#include "main/model_application.h"

void ModellApplication::FlushForMenu() {
  for (std::size_t j = 1; j < Interpolators.size(); ++j) Interpolators[j]->FlushStatistics();
  if (Superposition) Superposition->FlushStatistics();
  if (Evapotranspiration) Evapotranspiration->FlushStatistics();
  if (Snow) Snow->FlushStatistics();
  if (Interception) Interception->FlushStatistics();
  if (SiltingUp) SiltingUp->FlushStatistics();
  if (Irrigation) Irrigation->FlushStatistics();
  if (Unsatzon) Unsatzon->FlushStatistics();
  if (SurfaceRouting) SurfaceRouting->FlushStatistics();
  if (Groundwater) Groundwater->FlushStatistics();
  if (Routing) Routing->FlushOutputs();
  if (Defaults) Defaults->FlushGridStatistics();
  if (SpecialOutput) SpecialOutput->Flush();
}

void ModellApplication::FlushAfterFailure() {
  try {
    FlushForMenu();
  } catch (int code) {
    *logger << "FATAL: the buffered outputs could not all be written after the failure (code " << code << ")"
            << "[end-entry]";
  }
}

void ModellApplication::FlushAtEnd() {
  for (std::size_t j = 1; j < Interpolators.size(); ++j) {
    if (Interpolators[j]) Interpolators[j]->FlushStatistics();
  }
  if (Superposition) Superposition->FlushStatistics();
  if (Evapotranspiration) Evapotranspiration->FlushStatistics();
  if (Snow) Snow->FlushStatistics();
  if (Interception) Interception->FlushStatistics();
  if (Irrigation) Irrigation->FlushStatistics();
  if (SiltingUp) SiltingUp->FlushStatistics();
  if (Unsatzon) Unsatzon->FlushStatistics();
  if (SurfaceRouting) SurfaceRouting->FlushStatistics();
  if (Groundwater) Groundwater->FlushStatistics();
  if (Routing) Routing->FlushOutputs();
  if (SpecialOutput) SpecialOutput->Flush();
  if (Defaults) Defaults->FlushGridStatistics();
}

void ModellApplication::ClearMemory() {
  try {
    *logger << "reached end of simulation sucessfully" << "[end-entry]";
    if (ready) {
      FlushAtEnd();
    } else {
      for (std::size_t j = 1; j < Interpolators.size(); ++j) {
        if (Interpolators[j]) Interpolators[j]->SetReady(0);
      }
      for (modelobject* component :
           {static_cast<modelobject*>(Defaults.get()), static_cast<modelobject*>(TracerSettings.get()),
            static_cast<modelobject*>(Superposition.get()), static_cast<modelobject*>(PrecipitationCorrection.get()),
            static_cast<modelobject*>(RadiationCorrection.get()), static_cast<modelobject*>(Evapotranspiration.get()),
            static_cast<modelobject*>(Snow.get()), static_cast<modelobject*>(Interception.get()),
            static_cast<modelobject*>(SiltingUp.get()), static_cast<modelobject*>(Unsatzon.get()),
            static_cast<modelobject*>(SurfaceRouting.get()), static_cast<modelobject*>(Irrigation.get()),
            static_cast<modelobject*>(Groundwater.get()), static_cast<modelobject*>(Routing.get()),
            static_cast<modelobject*>(SpecialOutput.get())}) {
        if (component) component->SetReady(0);
      }
    }
    ReleaseComponents();
    Settings.OutputListCodes.clear();
    *logger << "o.k.\n" << "[end-entry]";
    *logger << "deleting modules..." << "[end-entry]";
  } catch (int code) {
    StorageContentFile::DiscardWrites();
    *logger << "FATAL: Exception in Modellapplication::ClearMemory() caught!" << "[end-entry]";
    throw code;
  }
  DeleteComponents();
  CommitOutputs();
  // The outputs went where the folder is now, also when it was renamed during the run.
  const std::string outputs_now = FolderLock.WhereNow();
  FolderLock.Release();
  ReportEnd(outputs_now);
}

void ModellApplication::CommitOutputs() {
  const std::size_t files = Outputs.Files();
  OutputTransaction::Failure failure;
  if (!Outputs.Commit(failure)) {
    if (failure.staged_missing) {
      *logger << "FATAL: the output " << OutputTransaction::Shown(failure.target)
              << " of this run could not be put in place: its staged file " << OutputTransaction::Shown(failure.staged)
              << " " << failure.reason << "; no output of this run was put in place, the "
                 "outputs of the earlier run stand as they were"
              << "[end-entry]";
    } else if (failure.record_written) {
      *logger << "FATAL: the output " << OutputTransaction::Shown(failure.target)
              << " of this run could not be put in place (renaming " << OutputTransaction::Shown(failure.staged)
              << " over it: " << failure.reason << "): "
              << OutputTransaction::DescribeFailure(failure) << "[end-entry]";
    } else {
      *logger << "FATAL: the commit record " << OutputTransaction::Shown(failure.record)
              << " of this run could not be written ("
              << failure.reason << "); " << OutputTransaction::DescribeFailure(failure) << "[end-entry]";
    }
    throw kCommitError;
  }
  *logger << "DEBUG: " << static_cast<long>(files) << " output files of this run put in place" << "[end-entry]";
}

void ModellApplication::ReleaseComponents() {
  for (std::size_t j = Interpolators.size(); j-- > 1;) {
    if (Interpolators[j]) Interpolators[j]->Release();
  }
  MeteoNames.clear();

  for (teilmodellklasse* submodel :
       {static_cast<teilmodellklasse*>(Snow.get()), static_cast<teilmodellklasse*>(Interception.get()),
        static_cast<teilmodellklasse*>(SiltingUp.get()), static_cast<teilmodellklasse*>(Irrigation.get()),
        static_cast<teilmodellklasse*>(Groundwater.get()), static_cast<teilmodellklasse*>(Superposition.get())}) {
    if (submodel) submodel->ReleaseTracerGrids();
  }

  // The state sections of the storage content file: routing creates the file, the unsaturated
  // zone appends when routing wrote before it, surface routing when either did, snow always. The
  // file replaces the one of an earlier run only once every section is complete.
  StorageContentFile::BeginWrites();
  bool append = false;
  if (Routing) {
    Routing->Release();
    append = Routing->FlowControlParameter != 0;
  }
  if (Unsatzon) {
    Unsatzon->FinishRun(append);
    append = append || Unsatzon->FlowControlParameter != 0;
  }
  if (SiltingUp) SiltingUp->Release();
  if (SurfaceRouting) SurfaceRouting->FinishRun(append);
  for (modelobject* component :
       {static_cast<modelobject*>(Interception.get()), static_cast<modelobject*>(Irrigation.get()),
        static_cast<modelobject*>(Snow.get()), static_cast<modelobject*>(Evapotranspiration.get()),
        static_cast<modelobject*>(RadiationCorrection.get()), static_cast<modelobject*>(Superposition.get()),
        static_cast<modelobject*>(PrecipitationCorrection.get()), static_cast<modelobject*>(Groundwater.get()),
        static_cast<modelobject*>(TracerSettings.get()), static_cast<modelobject*>(SpecialOutput.get()),
        static_cast<modelobject*>(Defaults.get())}) {
    if (component) component->Release();
  }
  StorageContentFile::CommitWrites(*logger);
  TracerCount = 0;
  Tracers = nullptr;
}

void ModellApplication::DeleteComponents() {
  while (Interpolators.size() > 1) Interpolators.pop_back();
  Interpolators.clear();
  TracerSettings.reset();
  Routing.reset();
  Groundwater.reset();
  Irrigation.reset();
  SiltingUp.reset();
  SurfaceRouting.reset();
  Unsatzon.reset();
  Interception.reset();
  Snow.reset();
  Evapotranspiration.reset();
  RadiationCorrection.reset();
  Superposition.reset();
  PrecipitationCorrection.reset();
  SpecialOutput.reset();
  Defaults.reset();
  Registry.reset();
  Hrus.Clear();
  // Last: the components' own clean-up may still look at the store.
  Grids.reset();
}
