#pragma once

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "framework/general_settings.h"
#include "framework/grid_store.h"
#include "framework/hru_list.h"
#include "framework/matrix.h"
#include "framework/output_registry.h"
#include "framework/row_bounds.h"
#include "framework/zone_record.h"
#include "meteo/meteo_interpolator.h"
#include "meteo/meteo_test_support.h"

// A 3 x 4 model grid of 100 m cells with its lower-left corner at (0, 0): cell (i, j) has its
// centre at x = (j - 0.5) * 100, y = (3.5 - i) * 100 (m). Zones 1 and 2, two cells outside the
// domain:
//
//   row 1:  1  1  2  -     elevation 1500 m
//   row 2:  1  1  2  2               1000 m
//   row 3:  -  1  2  2                300 m
//
// The grids an interpolator looks up are registered as the set-up object does: zones (1),
// elevation (2), RelCellArea, CoordX, CoordY and MPIRegions.
class InterpolatorTest : public MeteoTest {
 protected:
  static constexpr double G = -9999;

  // One section of an interpolator; the defaults give inverse distance weighting without limits.
  struct Section {
    std::string name = "temperature";
    int method = 1;
    std::vector<std::string> stationLines{"stations.txt"};
    std::string methodLine = "regression.txt";  // regression file name, or the line of methods 9 to 12
    std::string result = "temperature.asc";
    int writeCode = 0;
    double scaling = 1;
    std::string statistics = "temperature.tab 1000";
    double N = 999;
    double idwWeight = 2;
    double idwFraction = 0.5;
    double maxDistance = 100000;
    double angle = 0;
    double ratio = 1;
    double limits[4] = {-1e9, -1e9, 1e9, 1e9};
    std::string scenario = "0";  // SzenUse and what follows it

    std::string Text() const {
      std::ostringstream s;
      s.precision(17);
      s << "[" << name << "]\n" << method << "   method\n";
      for (const std::string& line : stationLines) s << line << "\n";
      s << methodLine << "\n"
        << result << "\n"
        << writeCode << "\n"
        << scaling << "   scaling\n"
        << statistics << "\n"
        << N << "\n"
        << idwWeight << "\n"
        << idwFraction << "\n"
        << maxDistance << "\n"
        << angle << "\n"
        << ratio << "\n";
      for (double l : limits) s << l << "\n";
      s << scenario << "\n";
      return s.str();
    }
  };

  void SetUp() override {
    MeteoTest::SetUp();
    const double zone[3][4] = {{1, 1, 2, G}, {1, 1, 2, 2}, {G, 1, 2, 2}};
    const double height[3] = {1500, 1000, 300};
    for (Matrix* m : {&zones_, &elevation_, &relCellArea_, &coordX_, &coordY_, &regions_}) *m = Matrix(1, 3, 4);
    for (int i = 1; i <= 3; ++i) {
      for (int j = 1; j <= 4; ++j) {
        zones_[i][j] = zone[i - 1][j - 1];
        const bool inside = zones_[i][j] != G;
        elevation_[i][j] = inside ? height[i - 1] : G;
        relCellArea_[i][j] = inside ? 1 : G;
        coordX_[i][j] = inside ? (j - 0.5) * 100 : G;
        coordY_[i][j] = inside ? (3.5 - i) * 100 : G;
      }
    }
    Publish(1, "zones.asc", "[zone_grid]", &zones_);
    Publish(2, "dem.asc", "[elevation_model]", &elevation_);
    Publish(3, "relcellarea.asc", "RelCellArea", &relCellArea_);
    Publish(4, "coordx.asc", "CoordX", &coordX_);
    Publish(5, "coordy.asc", "CoordY", &coordY_);
    Publish(6, "mpi.asc", "MPIRegions", &regions_);

    zoneTable_ = {{0, 0, 0, 0.1, 0}, {5, 5, 1, 0.5, 5}, {5, 5, 2, 0.5, 5}};
    codeMap_ = {0, 1, 2};
    bounds_ = RowBounds{{0, 1, 1, 2}, {-1, 3, 4, 4}};
    settings_.ReportInterval = 1;
    settings_.ZoneCount = 2;
    settings_.Zones = &zoneTable_;
    settings_.ZoneCodeMap = &codeMap_;
    settings_.Bounds = &bounds_;
    settings_.Columns = 4;
    settings_.Rows = 3;
    settings_.FirstRow = 1;
    settings_.LastRow = 3;
    settings_.CellSize = 100;
    settings_.NodataValue = G;
    settings_.Start = ModelDate{1, 1, 1, 2000};
    settings_.End = ModelDate{4, 1, 1, 2000};
    settings_.DefaultOutputDirectory = dir_.string() + "/";
    settings_.InitialStateDirectory = dir_.string() + "/";
  }

  void Publish(int index, const std::string& file, const std::string& name, Matrix* data) {
    store_[index].FileName = file;
    store_[index].DataSetName = name;
    store_[index].Data = data;
  }

  // Every domain cell becomes part of one response unit whose master is the cell (row, column).
  void PublishOneUnit(long row, long column) {
    units_ = Matrix(1, 3, 4);
    masters_ = Matrix(1, 3, 4);
    for (long i = 1; i <= 3; ++i) {
      for (long j = 1; j <= 4; ++j) {
        units_[i][j] = zones_[i][j] == G ? G : 1;
        masters_[i][j] = G;
      }
    }
    masters_[row][column] = 1;
    hrus_.Add("1", row, column);
    Publish(7, "hru.asc", "HydrologicResponseUnits", &units_);
    Publish(8, "master.asc", "MasterHydrologicResponseUnits", &masters_);
  }

  // A station file of the test directory: stations (x, y, altitude) and one line of values per
  // hour from settings_.Start on (hour, day 1, January 2000).

 public:
  struct Station {
    double x, y, altitude;  // m
  };

 protected:
  std::string StationFile(const std::string& name, const std::vector<Station>& stations,
                          const std::vector<std::vector<double>>& records, int first_hour = 1) const {
    std::ostringstream s;
    s.precision(17);
    s << "test stations\nYY MM DD HH";
    for (const Station& st : stations) s << " " << st.altitude;
    s << "\nYY MM DD HH";
    for (const Station& st : stations) s << " " << st.x;
    s << "\nYY MM DD HH";
    for (const Station& st : stations) s << " " << st.y;
    s << "\nYY MM DD HH";
    for (std::size_t k = 0; k < stations.size(); ++k) s << " s" << k + 1;
    s << "\n";
    int hour = first_hour;
    for (const auto& values : records) {
      s << "2000 1 1 " << hour++;
      for (double v : values) s << " " << v;
      s << "\n";
    }
    return Write(name, s.str());
  }

  // Builds the interpolator of the sections (the first is the one built) in the store's next
  // free entry; code receives the set-up code. The fixture keeps it and releases it at the end.
  meteointerpol& Build(const std::vector<Section>& sections, int& code, const std::string& entry = "") {
    std::string text = "# test control file\n";
    for (const Section& s : sections) text += s.Text();
    const std::string control = Write("control.ini", text);
    code = -1;
    built_.push_back(std::make_unique<meteointerpol>(
        code, log_.get(), &registry_, 200, entry.empty() ? sections.front().name : entry, 0.0, settings_, control,
        &store_, store_.FirstFreeIndex(), 0, hrus_.Count() > 0 ? &hrus_ : nullptr));
    built_.back()->SetWarnings(1);
    return *built_.back();
  }
  meteointerpol& Build(const Section& section) {
    int code = -1;
    meteointerpol& interpolator = Build(std::vector<Section>{section}, code);
    EXPECT_EQ(code, 0) << Console();
    return interpolator;
  }
  // The set-up code of a section.
  int SetUpCode(const Section& section) {
    int code = -1;
    Build(std::vector<Section>{section}, code);
    return code;
  }

  // Interpolates the current record, after the regression fit of methods 10 and 11 as the run does.
  static void Step(meteointerpol& m) {
    std::int64_t h, d, mo, y;
    m.GetActualDate(h, d, mo, y);
    if (m.Method == 10 || m.Method == 11) m.ComputeStationRegression(0);
    m.InterpolateStep(h, d, mo, y);
  }

  void TearDown() override {
    for (auto& m : built_) m->Release();
    built_.clear();
    MeteoTest::TearDown();
  }

  GridStore store_;
  OutputRegistry registry_;
  GeneralSettings settings_;
  HruList hrus_;
  std::vector<ZoneRecord> zoneTable_;
  std::vector<int> codeMap_;
  RowBounds bounds_;
  Matrix zones_, elevation_, relCellArea_, coordX_, coordY_, regions_, units_, masters_;
  std::vector<std::unique_ptr<meteointerpol>> built_;
};
