#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "framework/matrix.h"
#include "framework/model_date.h"

struct ZoneRecord;
class zonalstatistic;

// One entry of the grid store: a grid or stack published under a data-set name, with its file
// names, the digits of its write code, the aggregation buffers of the output and the settings of
// periodic standard grids and grid statistics.
//
// The grid data belong to the registering component (Data, StackData are non-owning); the
// aggregation buffers and the saved copy belong to the entry.
struct GridEntry {
  Matrix* Data = nullptr;         // rows FirstRow..LastRow, columns 1..ncols; owned by the registering component
  Matrix Buffer1;                 // sum or mean of the tens digit
  Matrix Buffer2;                 // minimum over the run
  Matrix Buffer3;                 // maximum over the run
  Matrix3D* StackData = nullptr;  // levels of a multi-layer grid; owned by the registering component
  int Levels = 1;
  std::optional<std::string> FileName;  // absent: the entry is free
  std::string BufferFileName1;
  std::string BufferFileName2;
  std::string BufferFileName3;
  std::optional<std::string> DataSetName;  // absent: the entry is free
  int WriteMode = 0;                       // units digit of the write code
  int TensDigit = 0;
  int Buffer2Flag = 0;
  int Buffer3Flag = 0;
  int BuffersStarted = 0;  // 1 once buffers 2 and 3 hold values
  int FillCode = 0;
  int OwnerAggregates = 0;
  double AggregationCount = 1.0;  // updates summed into buffer 1 since it was last written
  int ThousandsDigit = 0;
  Matrix Buffer4;  // vegetation-period sum or mean
  std::string BufferFileName4;
  int VegetationWriteMark = 0;
  int VegetationResetMark = 0;
  // Data of the entry's "VegetationStart", "VegetationStop" and "VegetationDuration" grids, owned
  // by the component that registered them.
  Matrix* VegetationStartGrid = nullptr;
  Matrix* VegetationStopGrid = nullptr;
  Matrix* VegetationDurationGrid = nullptr;
  // Periodic re-reading of standard grids.
  int PeriodCount = -1;
  int UnitCounter = -1;
  int Step = 0;
  int StepInUnit = 0;
  int LastSeenValue = 0;
  std::string UnitWord;
  std::string PeriodicFileName;
  bool Persistent = true;
  bool ReRead = false;
  Matrix SavedCopy;
  int RestoreSteps = 0;
  int StepsSinceRead = 0;
  double DefaultValue = 0;
  std::optional<std::string> FirstFileName;  // output name; dated names are built from it
  int StatCode = 0;
  std::string StatFile;
  // Grid statistics of the set-up object; owned there.
  ZoneRecord* ZoneRecordCopy = nullptr;
  zonalstatistic* StatisticsWriter = nullptr;
  const Matrix* ZoneGrid = nullptr;
  const int* ZoneCodeMap = nullptr;
  int ReadCode = 1;
  int FirstNameOwned = 0;  // 1 when the first file name came from a registration
  std::int64_t RepeatCounter = 0;
  ModelDate LastDatedWrite;
  std::int64_t FirstRow = 0;
  std::int64_t LastRow = 0;
  // A state grid, read back by a run that continues from this one: as text its own files get
  // every digit of its values, not six.
  bool State = false;
};
