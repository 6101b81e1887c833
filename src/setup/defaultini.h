#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/general_settings.h"
#include "framework/hru_list.h"
#include "framework/model_object.h"
#include "setup/external_coupling.h"

class OutputRegistry;

// The set-up object of one run. It expands the control file, reads the general sections and
// (as the model grows) defines the model domain, the grid catalogue and the parameter tables,
// in a fixed sequence of start-up steps that the run object drives one InitStep call at a time.
// Afterwards the run object takes the general settings once through HandOverSettings.
class defaultini : public modelobject {
 public:
  static constexpr int kLastStep = 23;
  static constexpr int kModelVariant = 2;  // the only model variant this program builds
  // Longest symbol expansion of one line (replacements); beyond it a symbol refers to itself.
  static constexpr int kMaxSymbolReplacements = 1000;

  // One "$set" symbol; the name keeps its leading "$".
  struct Symbol {
    std::string name;
    std::string value;
  };
  // A line of the control file carries one added blank in front; a symbol value does not.
  enum class TextKind { Line, Value };

  // Never throws: out_code receives 0, the integer code of a failure, or 103 for any other
  // exception. model_variant is always 2 in this program.
  defaultini(int& out_code, DiagnosticsLog* log, const std::string& control_file_path, int model_variant);

  // Performs the next start-up step; done becomes true after the last one. Returns 0; errors are
  // thrown as integer codes.
  int InitStep(bool& done);
  // Copies the general settings once into the run object's destination. Returns 0.
  int HandOverSettings(GeneralSettings& destination);
  // Frees everything the object owns, then the base release.
  void Release() override;

  // Control-file preprocessor: writes "<control file>.$$$" with symbols replaced, comments cut
  // and "//" joins closed, and sets expanded_path to its name.
  void PreprocessControlFile(const std::string& control_file_path, std::string& expanded_path);
  // Rewrites one line (or symbol value) in place with the first count symbols; code 17 on an
  // undefined symbol or an expansion that does not end.
  std::string& SubstituteSymbols(std::string& text, int line_number, const std::vector<Symbol>& symbols,
                                 std::size_t count, TextKind kind = TextKind::Line);

  // Readers of the general sections.
  // [output_interval], [output_list], [coordinates], [meteo_data_count] and [meteo_names] from
  // the file at path, which is opened and closed here.
  void ReadGeneralSettings(const std::string& path);
  // [model_time] from the open control file.
  void ReadModelTime();
  // Requires [radiation_correction] in the open control file.
  void ReadRadiationCorrection();
  // Opens the control file, reads [soil_surface_groundwater_substeps] (1 when absent), closes it.
  int ReadGroundwaterSubsteps();

  // [SpinUp] and the hydrologic response units, with the grids "HydrologicResponseUnits" and
  // "MasterHydrologicResponseUnits". With the spin-up switch 0 the other two switches are not
  // written; without the section all three are 0. hru_list gets the placeholder and the units.
  void ReadSpinUpAndCreateHRUs(int& SpinUp, int& doTemperaturePreSpinUp, int& repeatCnt, HruList& hru_list);

  // External coupling ([ExternalCoupling]). The run calls, while IsCouplingActive: at an interval
  // start WaitForFile(GetSemaphoreFile(), GetScanInterval()), ReadExternalGrids with the model
  // date (and the external groundwater table when ReadsExternalGWTable); after a step whose
  // interval goes on AccumulateExchange, after the last step of an interval WriteExchange with the
  // interval's start date and then WriteSemaphoreFile(GetInformFile(), GetInformContent()).
  // ExternalCoupling::IntervalBegins and IntervalEnds give the interval bounds.
  bool IsCouplingActive() const { return coupling_.IsActive(); }
  // Opens the control file anew (code 14) and reads [ExternalCoupling]; the file stays open.
  void GetCouplingParameters();
  void ReadExternalGrids(std::uint64_t year, std::uint64_t month, std::uint64_t day, std::uint64_t hour);
  const std::string& GetSemaphoreFile() const { return coupling_.semaphore_file; }
  const std::string& GetInformFile() const { return coupling_.inform_file; }
  const std::string& GetInformContent() const { return coupling_.inform_content; }
  std::int64_t GetScanInterval() const { return coupling_.scan_interval; }
  char GetCouplingInterval() const { return coupling_.interval_letter; }
  // Binds the exchange entities once the run is built (codes 1003, 1004, 1005).
  void ResolveExchangeEntities(OutputRegistry* registry, int capacity);
  void AccumulateExchange();
  void WriteExchange(int day, int month, int year, bool day_ended, bool month_ended, bool year_ended);
  bool ReadsExternalGWTable() const { return coupling_.ReadsExternalGWTable(); }
  int GetExternalTimeStep() const { return coupling_.external_time_step; }
  const ExternalCoupling& Coupling() const { return coupling_; }

  const GeneralSettings& Settings() const { return settings_; }
  int StartupStep() const { return step_; }
  int ModelVariant() const { return model_variant_; }
  int RadiationCorrection() const { return radiation_correction_; }
  int Substeps() const { return substeps_; }

 private:
  // Opens the control file of the object for reading (code 28 when it cannot be opened).
  void OpenControlFileOrFail(const char* message_start);
  // Closes the control file of the object (code 11 when closing fails); nothing when not open.
  void CloseControlFileOrFail();
  // Frees the response-unit grids and the coupling tables with their grids.
  void ReleaseSpinUpAndCoupling();
  // Numbers the cells of hru_grid by key (see ReadSpinUpAndCreateHRUs).
  void NumberUnitsFromGrid(Matrix& hru_grid, Matrix& master_grid, HruList& hru_list);
  [[noreturn]] void SymbolError(const std::string& what, int line_number, const std::string& text);
  void ReadOutputInterval(std::FILE* file);
  void ReadOutputIntervalKeys(std::FILE* file);
  void ReadOutputList(std::FILE* file);
  void ReadCoordinates(std::FILE* file);
  void ReadMeteoNames(std::FILE* file);

  int model_variant_ = 0;
  int step_ = 0;                  // start-up step counter, 0..kLastStep
  std::string work_path_;         // the expanded control-file path until it is handed over
  GeneralSettings settings_;      // values of the general sections, handed over as they stand
  int radiation_correction_ = 0;  // first value of [radiation_correction], kept only as read
  int substeps_ = 1;              // [soil_surface_groundwater_substeps]
  bool irrigation_ = false;       // irrigation switch
  ExternalCoupling coupling_;     // [ExternalCoupling] settings and exchange tables
  // Response-unit grids made here (the unit grid only when the units are classified) and the
  // grid-store entries they are registered in (0 when not).
  Matrix hru_grid_;
  Matrix hru_master_grid_;
  int hru_grid_index_ = 0;
  int hru_master_grid_index_ = 0;
  OutputRegistry* coupling_registry_ = nullptr;  // kept for the exchange statistics
  int coupling_registry_capacity_ = 0;
};
