#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/general_settings.h"
#include "framework/hru_list.h"
#include "framework/model_object.h"
#include "setup/external_coupling.h"
#include "setup/vegetation_grid_set.h"
#include "framework/region_record.h"
#include "framework/row_bounds.h"
#include "framework/zone_record.h"

struct CodeGridKind;
class OutputRegistry;
class zonalstatistic;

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
  // Longest line (or symbol value) after expansion, characters; the values of all symbols together
  // and the expanded copy are bounded as well, so that symbols naming each other cannot fill memory
  // or disk.
  static constexpr std::size_t kMaxExpandedLine = 1048576;
  // Longest line of a control file as written, characters: a longer one is code 17 naming it.
  static constexpr std::size_t kMaxControlLine = kMaxExpandedLine;
  static constexpr std::size_t kMaxSymbolBytes = 16 * kMaxExpandedLine;
  static constexpr std::size_t kMaxExpandedCopy = 64 * kMaxExpandedLine;
  // Zone and region limits of the ranking.
  static constexpr int kMaxZoneCode = 32767;
  static constexpr int kMaxZones = 16000;
  static constexpr int kMaxRegions = 30;

  // One "$set" symbol; the name keeps its leading "$".
  struct Symbol {
    std::string name;
    std::string value;
  };
  // A line of the control file carries one added blank in front; a symbol value does not.
  enum class TextKind { Line, Value };

  // Never throws: out_code receives 0, the integer code of a failure, or 103 for any other
  // exception. model_variant is always 2 in this program. registry (with the size handed to the
  // statistics writers) takes the statistics tables of the standard grids; store is the run's grid
  // store, which the object fills from entry 1 on. Both stay owned by the run object.
  defaultini(int& out_code, DiagnosticsLog* log, const std::string& control_file_path, OutputRegistry* registry,
             int registry_capacity, int model_variant, GridStore* store);

  // Performs the next start-up step; done becomes true after the last one. Returns 0; errors are
  // thrown as integer codes.
  int InitStep(bool& done);
  // Copies the general settings once into the run object's destination. Returns 0.
  int HandOverSettings(GeneralSettings& destination);
  // Frees everything the object owns, then the base release.
  void Release() override;

  // Control-file preprocessor: writes "<control file>.$$$" with symbols replaced, comments cut
  // and "//" joins closed, and sets expanded_path to its name (ExpandControlFile, then
  // WriteExpandedControlFile).
  void PreprocessControlFile(const std::string& control_file_path, std::string& expanded_path);
  // The expanded copy in memory only, with expanded_path set to the name it will have: the first
  // start-up step reads the general sections from it, so that a run writes nothing before it has
  // taken its output folder.
  void ExpandControlFile(const std::string& control_file_path, std::string& expanded_path);
  // Writes the copy held in memory to its name (through a temporary file renamed over it, so that
  // another run reading the copy of the same control file never sees it half-written): code 28
  // when it cannot be created, 11 when it cannot be written whole. Nothing when no copy is held.
  void WriteExpandedControlFile();
  // Rewrites one line (or symbol value) in place with the first count symbols; code 17 on an
  // undefined symbol, an expansion that does not end or one longer than kMaxExpandedLine.
  std::string& SubstituteSymbols(std::string& text, int line_number, const std::vector<Symbol>& symbols,
                                 std::size_t count, TextKind kind = TextKind::Line);

  // Readers of the general sections.
  // [output_interval], [output_list], [coordinates], [meteo_data_count] and [meteo_names] from
  // the file at path, which is opened and closed here (the expanded copy in memory when path is
  // its name and it is not yet written).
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
  // Model domain and standard grids.
  // [zone_grid], [elevation_model] and [standard_grids] from the open control file into grid-store
  // entries 1, 2 and 3.. (names and options only; the data are read later). Sets the grid count.
  void ReadStandardGrids();
  // Grid geometry from the header of the zone grid file (ASCII, binary double or single), read and
  // checked by the grid reader (modelobject::ReadGridFileHeader).
  void ReadGridHeader(int& columns, int& rows, double& xll, double& yll, double& cell_size, double& nodata_value);
  // Output of the standard grids (entry 2 up to the last set-up grid) by their write codes.
  void WriteStandardGrids(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year);

  // Variable grids of [variable_grids] (opens and closes the control file itself); returns their
  // count. They take the store entries after the last set-up grid.
  int ReadVariableGrids();
  // Per step, before the vegetation parameters: re-reads the periodic standard grids whose period
  // ends at this step (from "<file>_YYYYMMDDHH") and brings back the start-up values of a
  // non-persistent grid once its restore steps have passed. A re-read code grid ("landuse",
  // "soil_types", "irrigation_codes") is checked and renumbered as at start-up. The step length
  // (minutes) is not used.
  void UpdatePeriodicGrids(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year,
                           double step_minutes);
  // Output of the variable grids by their write codes, after WriteStandardGrids.
  void WriteVariableGrids(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year);
  int VariableGridCount() const { return variable_grid_count_; }
  int FirstVariableGrid() const { return first_variable_grid_; }
  const std::vector<int>& VariableGridReadCodes() const { return variable_read_codes_; }
  const Matrix* SoilStorageGrid() const { return soil_storage_grid_; }

  // Grid codes: each checks the codes of the domain cells of the grid at store index (0: no grid,
  // nothing happens) against its table and replaces them by table indices (codes 31, 311, 312, 32).
  // With a multilayer table the land-use grid holds multilayer codes, and the layer codes of the
  // multilayer entries become land-use table indices.
  void CheckLanduseCodes(int index);
  // Nodata under an active cell in the elevation model, the elevation, soil type, land-use or
  // subbasin grid stops the run (code 25, naming grid, count and first cell).
  void CheckValuesUnderActiveCells();
  // The values of every grid with a row in the table of units and ranges (its data-set name in
  // section "grids"), read or created: code 22 outside what a basin holds, one WARNING per grid
  // for unusual values.
  void CheckGridValueRanges();
  void check_SOIL_Codes(int index);
  void check_irrig_Codes(int index);
  void DoCheckIrrigCodes(int index);
  // Rows of the validated grids (null before their check, or without the grid).
  const Matrix* LanduseCodeGrid() const { return landuse_code_grid_; }
  const Matrix* SoilTypeGrid() const { return soil_type_grid_; }
  const Matrix* IrrigationCodeGrid() const { return irrigation_code_grid_; }

  // Zone and region ranking. RankZones builds the zone table, zone code map and row bounds from
  // the zone grid (entry 1 of store); weights (rows 1..rows, may be null) weight the area sums.
  void RankZones(GridStore* store, const Matrix* weights, int columns, int rows, double nodata_value);
  void DoRankZones(GridStore* store, const Matrix* weights, int columns, int rows, double nodata_value);
  // Region code map, count and table (centroids) of the region grid at store index.
  void RankRegions(int index);

  // Domain partitioning for the single instance: registers "MPIRegions", "MPIHelper" and
  // "MPIHalo" and fills the cells per instance, the two (empty) partition lists and the row range.
  void MakeMPIRegions(std::vector<std::int64_t>& cells_per_instance, std::vector<std::int64_t>& list1,
                      std::vector<std::int64_t>& list2, long& first_row, long& last_row);

  // Derived grids. Each is made only when no grid of its data-set name exists; a made grid is
  // registered after the set-up grids, counted among them and written once under the file name of
  // its source with a "$" suffix. "CellSizeX", "CellSizeY" and "RelCellArea" (code 66 when
  // supplied ones disagree or a supplied cell size is 0):
  void MakeCellSizeGrids();
  // "CoordX" and "CoordY": lower-left corner of every cell, grid units.
  void MakeCoordinateGrids();
  // Largest value of the grid at store index in the domain's active columns; nodata when none.
  double GridMaximum(int index);
  // Maximum elevation of the domain (m), found in start-up step 12.
  double GetMaxElevation() const { return max_elevation_; }
  // "landuse1".."landuseN" from "landuse" (holding multilayer entry numbers) and the table.
  void MakeLanduseLayerGrids();
  // "slope_angle" and "slope_aspect" (degrees) of the elevation model.
  void make_Slope_and_Aspect();
  // Sets the cell to the mean of its valid neighbours (the circular mean for directions in
  // degrees); keeps it without one.
  void FillFromNeighbours(long row, long column, Matrix& grid, bool circular = false);
  // Looks up the glacier grid "ice_firn".
  void check_ice_firn_grid();

  // Region weight grids: the region grid "regression_regions" (one region when none is supplied),
  // [region_transition_distance], and the region and weight grids of up to three levels.
  void MakeRegionWeightGrids();
  void GenerateRegionWeights();

  // Statistics tables of the standard grids that name a statfile (entries 2..grid count + 2).
  void InitGridStatistics();
  void BeginGridStatistics();
  // Adds every domain cell of each grid (nodata cells of the grid are left out), rows in
  // parallel; a row whose cells did not change since the last step is not summed again.
  void AddGridStatistics();
  void EndGridStatistics(std::int64_t year, std::int64_t month, std::int64_t day, std::int64_t hour);
  void FlushGridStatistics();

  // Vegetation parameter grids of the land-use layers 1..layer_count, whose land-use grids are
  // "landuse1".."landuse<layer_count>" (table indices per cell): made with their first values at
  // the start date (start-up step 14; "albedo" must exist, code 12).
  void generateMultiLayerParameterGrids(int layer_count);
  // Per time step, after the periodic grids: the daily mean temperature of dynamic phenology at
  // every step, and at the last step of each day the phenology, the grids from the land-use table
  // and the vegetation-period marks of the grid store; the balance-period duration at every step.
  // step_minutes is the step length (the evapotranspiration interval, 1440 without it).
  void UpdateParameters(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year, int step_minutes);
  // Advances the dynamic phenology of layers 1..layer_count by one day.
  void UpdateDynamicPhenology(int julian_day, int layer_count);

  const GeneralSettings& Settings() const { return settings_; }
  int StartupStep() const { return step_; }
  int ModelVariant() const { return model_variant_; }
  int RadiationCorrection() const { return radiation_correction_; }
  int Substeps() const { return substeps_; }
  int GridCount() const { return grid_count_; }
  int ZoneCount() const { return zone_count_; }
  int HighestZoneCode() const { return highest_zone_code_; }
  const std::vector<ZoneRecord>& Zones() const { return zones_; }
  const std::vector<int>& ZoneCodeMap() const { return zone_code_map_; }
  const RowBounds& ZoneRowBounds() const { return row_bounds_; }
  int RegionCount() const { return region_count_; }
  int HighestRegionCode() const { return highest_region_code_; }
  int RegionLimit() const { return region_limit_; }
  const std::vector<RegionRecord>& Regions() const { return regions_; }
  const std::vector<int>& RegionCodeMap() const { return region_code_map_; }
  const std::vector<std::int64_t>& CellsPerInstance() const { return cells_per_instance_; }
  bool IrrigationOn() const { return irrigation_; }
  double TransitionDistance() const { return transition_distance_; }
  int LanduseLayerCount() const { return landuse_layer_count_; }
  // 0: the rows of "landuse", 1..LanduseLayerCount(): the rows of each layer.
  const std::vector<Matrix*>& LanduseLayers() const { return landuse_layers_; }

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
  // Creates the directory of DefaultOutputDirectory with its parents when it does not exist (26).
  void CreateOutputDirectory();
  void ReadOutputList(std::FILE* file);
  void ReadCoordinates(std::FILE* file);
  void ReadMeteoNames(std::FILE* file);
  // One line of [standard_grids] into entry index (grid number i, counted from 1).
  void ReadStandardGridLine(std::FILE* file, int i, int index);
  // The data of entry index, read from its file or created, registered under index.
  void ReadOrCreateGrid(int index, bool report_fills);
  // Claims the grid file_name (as [section] names it) of entry index as an input of the run: no
  // output may write it, but the entry itself (a state grid read and written again, as the glacier
  // grids of a continued run).
  void ClaimInputGrid(int index, const std::string& file_name, const std::string& section);
  // Registers the grid data (rows 1..nrows) of entry index under the section the user wrote it in
  // (without brackets), so that its output claims and refusals name that section and its line
  // rather than the set-up object ("defaults", which no control file holds).
  void RegisterSectionGrid(const std::string& section, int index, const std::string& file_name, Matrix* data,
                           const std::string& name, int write_code);
  // A grid owned by the object for entry index, rows 1..nrows (allocated here).
  Matrix& OwnedGrid(int index);
  void ReleaseGrids();
  // The vegetation grid name: the grid the store already holds, or a new one registered in the
  // next free entry with write_code (code 12 when the store is full).
  Matrix* VegetationGrid(const std::string& name, int write_code, long first_row, long last_row);
  // A new grid registered under name in the next free entry, owned by the vegetation set.
  Matrix& NewVegetationGrid(const std::string& name, int write_code, long first_row, long last_row);
  // A new stack of levels 0..levels per cell over rows first_row..last_row, owned by the vegetation set.
  Matrix3D& NewVegetationStack(int levels, long first_row, long last_row);
  // The next free grid-store entry for a vegetation grid (code 12 for the first one when none is free).
  int NextVegetationIndex();
  // Writes the start-time stack of layer 1 once more, as "<file name>_End".
  void WriteFinalStartTimes();
  // One line of [variable_grids] for variable grid g into store entry index.
  void ReadVariableGridLine(int g, int count, int index);
  // Checks and renumbers the code grid at index again after a periodic read; nothing for others.
  void RevalidateCodeGrid(int index);
  // Common check of one code grid against codes[1..N].
  void CheckCodeGrid(int index, const CodeGridKind& kind, const std::vector<int>& codes);
  // First free store entry when it and the count - 1 entries after it lie below 1000; otherwise
  // logs message_start, 1000 and message_end and throws 12.
  int FreeEntriesOrFail(int count, const std::string& message_start, const std::string& message_end);
  // A grid of the model geometry, all nodata, registered at index with write code 0 and counted
  // among the set-up grids.
  Matrix& CreateSetupGrid(int index, const std::string& file_name, const std::string& name);
  // Writes the grid of the entry once under its file name.
  void WriteGridOnce(int index);

  // One statistics table of a standard grid, with the private zone records it accumulates into.
  struct GridStatistics {
    int index = 0;
    std::vector<ZoneRecord> zones;
    std::unique_ptr<zonalstatistic> writer;
    // The grid's cells as they were last summed (rows 1..nrows, columns 1..ncols, row-major) and
    // whether a row has been summed: a row whose cells are unchanged keeps its sums. A row's cells
    // are read only once the row is summed, so they are left uninitialised until the parallel loop
    // first writes them (zeroing them serially made the first step fault in their pages alone).
    std::unique_ptr<double[]> summed_cells;
    std::vector<char> row_summed;
    ~GridStatistics();
  };

  int model_variant_ = 0;
  int step_ = 0;                  // start-up step counter, 0..kLastStep
  std::string work_path_;         // the expanded control-file path until it is handed over
  std::string expanded_path_;     // name of the expanded copy held in expanded_text_
  std::string expanded_text_;     // the expanded copy until WriteExpandedControlFile
  bool expanded_held_ = false;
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

  OutputRegistry* registry_ = nullptr;  // owned by the run object
  int registry_capacity_ = 0;

  // Grid catalogue: entries 1..grid_count_ + 2 of the store belong to the object.
  int grid_count_ = 0;
  int variable_grid_count_ = 0;
  int first_variable_grid_ = 0;                 // entry of the first variable grid, 0 without
  std::vector<std::unique_ptr<Matrix>> grids_;  // data of the registered entries, by entry index
  std::vector<int> write_codes_;                // write code of each entry until it is registered
  const Matrix* zone_grid_ = nullptr;           // rows of entry 1
  std::vector<int> variable_read_codes_;        // read code of variable grid g at g (1..count)
  const Matrix* soil_storage_grid_ = nullptr;   // rows of the variable grid "soil_storage"
  // Validated code grids: store entries (0 without) and rows.
  int landuse_code_index_ = 0;
  int soil_type_index_ = 0;
  int irrigation_code_index_ = 0;
  Matrix* landuse_code_grid_ = nullptr;
  Matrix* soil_type_grid_ = nullptr;
  Matrix* irrigation_code_grid_ = nullptr;

  // Zone table 0..zone_count_, code map 0..highest_zone_code_, row bounds 1..nrows.
  std::vector<ZoneRecord> zones_;
  std::vector<int> zone_code_map_;
  RowBounds row_bounds_;
  int zone_count_ = 0;
  int highest_zone_code_ = 0;
  // Region table 0..region_count_ and code map 0..highest_region_code_.
  std::vector<RegionRecord> regions_;
  std::vector<int> region_code_map_;
  int region_count_ = 0;
  int highest_region_code_ = 0;
  int region_limit_ = 0;

  // Derived grids: store entries (0 when absent) and whether the cell-size grids were supplied.
  int cell_size_x_index_ = 0;
  int cell_size_y_index_ = 0;
  int rel_cell_area_index_ = 0;
  bool cell_size_x_read_ = false;
  bool cell_size_y_read_ = false;
  bool rel_cell_area_read_ = false;
  int coord_x_index_ = 0;
  int coord_y_index_ = 0;
  const Matrix* elevation_grid_ = nullptr;  // rows of entry 2
  double max_elevation_ = 0;                // m
  int landuse_layer_count_ = 0;
  std::vector<Matrix*> landuse_layers_;  // 0: "landuse", 1..n: the layer grids
  int slope_index_ = 0;
  int aspect_index_ = 0;
  const Matrix* slope_grid_ = nullptr;
  const Matrix* aspect_grid_ = nullptr;
  const Matrix* ice_firn_grid_ = nullptr;
  // Region and weight grids of levels 1..3 (index 0 unused) and the transition distance (grid units).
  double transition_distance_ = 0;
  std::array<int, 4> region_grid_index_{};
  std::array<int, 4> region_weight_index_{};
  std::array<Matrix*, 4> region_grids_{};
  std::array<Matrix*, 4> region_weights_{};

  // Partition tables of the single instance.
  std::vector<std::int64_t> cells_per_instance_;
  std::vector<std::int64_t> partition_list1_;
  std::vector<std::int64_t> partition_list2_;

  // Parameter tables (entry 0 holds the count); handed out as pointers.
  std::vector<MultilayerLanduseRecord> multilayer_landuse_table_;
  std::vector<LanduseRecord> landuse_table_;
  SoilTable soil_table_;
  IrrigationTable irrigation_table_;

  std::vector<std::unique_ptr<GridStatistics>> grid_statistics_;

  // Vegetation parameter grids and their daily state.
  VegetationGridSet vegetation_;
  bool first_vegetation_grid_ = true;  // the next new grid is the first of the set
};
