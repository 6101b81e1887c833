#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "framework/general_settings.h"
#include "framework/model_object.h"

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
};
