#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/matrix.h"
#include "framework/zone_record.h"

class teilmodellklasse;
class zonalstatistic;

// One input grid of an entity: its weight for every region, in ascending order of region code.
struct SuperpositionInput {
  std::string gridName;  // data-set name of the input grid
  std::vector<int> regions;
  std::vector<double> weights;
  int gridIndex = 0;  // grid-store entry
  const Matrix* grid = nullptr;
};

// One entity of the regional superposition: a grid published under the entity's name holding, in
// every active cell, the sum over the region levels L (1 to 3) of the cell and the input grids g of
//   g(cell) * weight of g for the level-L region of the cell * level-L region weight of the cell.
// Owns its result grid (registered with its write code) and its statistics table.
class cSuperposition {
 public:
  // Parses one entity block:
  //   name { entityinputgrid = <grid>; regions = <codes>; weights = <weights>; ...
  //          outputgrid = <file>; writecode = <code>; outputtable = <file>; statcode = <code>; }
  // owner: the regional superposition (its grid geometry, zone table, grid store and logger);
  // region_count, max_region_code, region_rank: the region ranking of the domain (rank 1..count of
  // every region code, 0 for codes that do not occur). Throws 33, 134, 135, 12, 17 and the codes of
  // the statistics table, each after its FATAL entry.
  cSuperposition(teilmodellklasse& owner, const std::string& block, int region_count, int max_region_code,
                 const std::vector<int>& region_rank, int registry_capacity);
  virtual ~cSuperposition();
  cSuperposition(const cSuperposition&) = delete;
  cSuperposition& operator=(const cSuperposition&) = delete;

  // Result grid and statistics row of the step (after Compute).
  virtual void WriteResults();
  virtual void FlushStatistics();
  // Stores the date, begins a statistics step and computes every active cell.
  virtual void Compute(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year);
  // Frees the result grid and its store entry, the statistics table and the zone table.
  virtual void Close();

  const std::string& Name() const { return name; }
  const std::vector<SuperpositionInput>& Inputs() const { return inputs; }
  const Matrix& Result() const { return result; }
  int GridIndex() const { return gridIndex; }
  const std::string& OutputFile() const { return outputFile; }
  int WriteCode() const { return writeCode; }
  const std::string& TableFile() const { return tableFile; }
  int StatCode() const { return statCode; }

  // The value of one active cell (see the class comment).
  double CellValue(long row, long column) const;

 private:
  void ParseInputs(std::string content);
  std::vector<int> ParseRegions(const std::string& list, const std::string& grid) const;
  std::vector<double> ParseWeights(const std::string& list, const std::string& grid) const;
  void CheckWeightSums() const;
  // The value of an output keyword in text; code 17 when it is missing.
  std::string OutputValue(const std::string& text, const char* keyword) const;
  void RegisterResult();
  void CreateStatistics(int registry_capacity);
  void BindLevelGrids();
  void ComputeCells();
  bool IsActive(long row, long column) const;
  [[noreturn]] void Fail(const std::string& text, int code) const;

  teilmodellklasse& owner_;
  std::string name;
  std::vector<SuperpositionInput> inputs;
  std::string outputFile;
  int writeCode = 0;
  std::string tableFile;
  int statCode = 0;
  int gridIndex = 0;
  Matrix result;
  std::int64_t date[4] = {0, 0, 0, 0};  // year, month, day, hour of the last Compute
  int levels = 0;
  int regionCount = 0;
  int maxRegionCode = 0;
  const std::vector<int>& regionRank;
  std::vector<int> codeOfRank;  // region code of rank 1..regionCount
  const Matrix* regionGrids[4] = {nullptr, nullptr, nullptr, nullptr};  // levels 1..3
  const Matrix* weightGrids[4] = {nullptr, nullptr, nullptr, nullptr};
  std::unique_ptr<zonalstatistic> statistics;
  std::vector<ZoneRecord> zoneTable;
  const Matrix* regionsOfProcess = nullptr;  // "MPIRegions"
  long firstRow = 1;
  long lastRow = 0;
};
