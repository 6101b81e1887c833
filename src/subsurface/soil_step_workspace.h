#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "framework/zone_record.h"
#include "subsurface/active_cell_index.h"
#include "subsurface/soil_column.h"
#include "subsurface/soil_column_settings.h"

class Matrix;

// What the soil-column step of the unsaturated zone keeps between sub-steps: the solver settings
// taken from the section, the grid of water reaching the soil, one column (with its work vectors)
// per thread, and per thread the cells that iterated slowly or did not converge, which the step
// reports on the calling thread after the parallel loop.
class SoilStepWorkspace {
 public:
  struct SlowCell {
    long row = 0;
    long column = 0;
    int passes = 0;
    double change = 0;  // largest change of the last pass
  };
  // A cell whose river can give it water: the river's record index and the cell. The cells of
  // one river take its water in row order, after the other cells.
  struct RiverCell {
    int river = 0;
    long row = 0;
    long column = 0;
    int subbasin = 0;
  };
  // One cache line at least per thread (its column is aligned to one), so that the records of
  // two threads never share a line.
  struct alignas(64) ThreadRecord {
    SoilColumn column;
    std::vector<SlowCell> slow;  // more passes than the log threshold
    long heat_blown_up = 0;      // columns whose temperatures left the possible range
    SlowCell first_blown_up;     // the first of them in row order within the thread's rows
    std::vector<SlowCell> unconverged;  // columns whose iteration ended above the tolerance
    long restored = 0;           // columns whose result was not finite (state put back)
    long refined = 0;            // columns computed again in shorter internal steps
    int bad_river_link = 0;      // a river link naming no subbasin (reported after the parallel region)
    SoilColumnDump::Place dump;  // dump mode: where the thread's column is, and what its dumps ask
    // The first column after which the floating-point-error flag was found set: its cell, its
    // internal steps and groundwater layer, and its outflows (mm of the sub-step): direct runoff,
    // interflow, recharge, soil evaporation, baseflow.
    bool fpe_seen = false;
    long fpe_row = 0, fpe_column = 0;
    int fpe_steps = 0, fpe_level = 0;
    double fpe_values[5] = {0, 0, 0, 0, 0};
    // The tracers' baseflow records of the subbasin the thread hands over (0..T).
    std::vector<ZoneRecord> tracer_records;
    // Cells of rivers that infiltrate, met in the thread's rows and left for their river's turn.
    std::vector<RiverCell> river_cells;
  };

  SoilColumnSettings settings;
  const Matrix* water_input = nullptr;  // "throughfall0", "snowcover_outflow" or "precipitation"
  std::vector<ThreadRecord> threads;
  // The active cells by row and by subbasin, built on the first sub-step.
  ActiveCellIndex cells;
  // The cells of the infiltrating rivers of the sub-step by river, each river's in row order, and
  // where each river's cells begin (one more entry: the end), the largest river first.
  std::vector<RiverCell> river_cells;
  std::vector<std::size_t> river_starts;
  std::vector<int> river_turns;  // indexes into river_starts, the river with the most cells first
  // Columns whose iteration ended above the tolerance over the run, reported once at its end:
  // column-steps, time steps with any, the largest change left with its cell and date, and the
  // columns that kept their state after a non-finite result.
  struct Unconverged {
    long column_steps = 0;
    long time_steps = 0;
    std::int64_t last_key = -1;  // date key of the last time step counted
    SlowCell largest;
    int hour = 0, day = 0, month = 0, year = 0;  // of the largest
    long restored = 0;
    long refined = 0;  // column-steps computed again in shorter internal steps
  } run_unconverged;
  // The run has put its mark into the run log (before its first column line): the log is only
  // ever appended to, so the lines of earlier runs in the folder stay above it.
  bool log_marked = false;
  std::atomic<std::int64_t> dump_count{0};  // dumps of the run, shared by the threads
  // The cell whose column the point files of the control cell show (the control cell, or the
  // master cell of its response unit), and its values per layer of the last sub-step, mm: root
  // uptake taken, and lateral outflow. Written only by the thread that computes that cell.
  long detail_row = 0, detail_column = 0;
  std::vector<double> detail_uptake_mm, detail_interflow_mm;
};
