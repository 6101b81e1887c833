#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/irrigation_rule.h"
#include "framework/landuse_record.h"
#include "framework/model_date.h"
#include "framework/multilayer_landuse_record.h"
#include "framework/region_record.h"
#include "framework/row_bounds.h"
#include "framework/soil_type_record.h"
#include "framework/zone_record.h"

// The settings of one run that the set-up object reads once and the run object hands to every
// component, in the order in which they are handed over. Arrays follow the model's numbering:
// entry 0 is unused and entries 1..n hold the values.
struct GeneralSettings {
  std::string ExpandedControlFile;  // path of the preprocessed control file every component reads

  // [output_interval]
  int ReportInterval = 0;     // hours between progress lines
  int WarningsSwitch = 0;     // 1: no-station warnings of the interpolation on
  int DischargeUnit = 0;      // third flag: unit of routed discharge, 0 mm, 1 m3/s
  // [output_interval] line 4, the minutes from the hour a record is dated at to the end of its
  // step: its whole hours are added to every date as it is read (StepEndDate), so that the run
  // holds the ends of its steps; min_to_int_end keeps the minutes below a whole hour.
  std::int64_t HoursToStepEnd = 0;
  double min_to_int_end = 0;  // minutes (below 60) from the date the run holds to the end of its step

  int MeteoCount = 0;
  // [coordinates]
  double Latitude = 0;                  // degrees
  double Longitude = 0;                 // degrees
  double ReferenceMeridian = 0;         // degrees
  double TimeShift = 0;                 // hours from data time to local time
  std::vector<std::string> MeteoNames;  // 1..MeteoCount, one interpolator per name

  // [output_list]: zone codes of the statistics tables in statistics modes 5 and 6
  int OutputListCount = 0;
  std::vector<int> OutputListCodes;  // 1..OutputListCount, strictly ascending; empty for count 0

  int GridCount = 0;  // grid-store entries the set-up object registered after entries 1 and 2

  // Zone table (entries 0..ZoneCount in ascending zone code), zone code map (code 0..32767 to
  // table index) and the first and last active column of every row. Owned by the set-up object.
  int ZoneCount = 0;
  int HighestZoneCode = 0;
  const std::vector<ZoneRecord>* Zones = nullptr;
  const std::vector<int>* ZoneCodeMap = nullptr;
  const RowBounds* Bounds = nullptr;
  // Region table (entries 0..RegionCount in ascending region code) and region code map (code to
  // table index); empty until the regression regions are ranked. Owned by the set-up object.
  int RegionCount = 0;
  int HighestRegionCode = 0;
  const std::vector<RegionRecord>* Regions = nullptr;
  const std::vector<int>* RegionCodeMap = nullptr;

  // Grid geometry of the model domain.
  int Columns = 0;
  int Rows = 0;
  int FirstRow = 0;
  int LastRow = 0;
  double XllCorner = 0;  // lower-left x
  double YllCorner = 0;  // lower-left y
  double CellSize = 0;
  double NodataValue = 0;

  // [model_time]
  ModelDate Start;
  ModelDate End;
  // Minutes between two records of the first meteorological input, which set the model's time
  // step; 0 while unknown (before the interpolators are built, or a period of one record). The
  // run object sets it after building the interpolators, so every submodel can check its time
  // interval against it.
  double ModelStepMinutes = 0;

  // Parameter tables (entry 0 holds the count in its code). Owned by the set-up object.
  const std::vector<LanduseRecord>* LanduseTable = nullptr;
  const std::vector<MultilayerLanduseRecord>* MultilayerLanduseTable = nullptr;  // empty: one layer
  // The unsaturated zone completes the soil-heat defaults and freezing tables of the soil table
  // at its set-up, for every later user.
  SoilTable* SoilTypes = nullptr;
  const IrrigationTable* IrrigationRules = nullptr;

  // Output-format switches and directory prefixes from the key lines of [output_interval];
  // an absent directory key leaves its text empty.
  bool WriteAsciiGrids = false;
  bool WriteDoubleGrids = false;
  std::string InitialStateDirectory;   // put in front of relative paths of files read
  std::string DefaultOutputDirectory;  // put in front of relative paths of files written

  // Partition of the domain among the instances of the program (always one, of rank 0): domain
  // cells per instance, and two further lists that stay empty with one instance. Owned by the
  // set-up object.
  const std::vector<std::int64_t>* CellsPerInstance = nullptr;
  const std::vector<std::int64_t>* PartitionList1 = nullptr;
  const std::vector<std::int64_t>* PartitionList2 = nullptr;
};
