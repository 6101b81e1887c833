#pragma once

#include <array>
#include <span>
#include <string>
#include <vector>

// One soil type of the soil table: its layers with their van Genuchten / Mualem parameters,
// the hydraulic and frozen-soil lookup tables of every layer, and the macropore, interflow,
// grain-size, silting-up and soil-heat parameters.
//
// Per-layer lists and table sets are indexed by layer 0..LayerCount (1 = top layer); index 0
// holds a copy of layer 1 unless the reader says otherwise. The tables are built once while the
// soil table is read (the frozen-soil tables when the unsaturated zone asks for them); after
// that the record is read-only and every lookup is const, allocation-free and safe to call from
// many threads at once.
class SoilTypeRecord {
 public:
  static constexpr int kTableSize = 30;  // last index of the hydraulic tables
  using HydraulicTable = std::array<double, kTableSize + 1>;
  // The suction steps in m shared by the hydraulic tables of every layer.
  static const HydraulicTable kSuctionSteps;

  SoilTypeRecord() = default;
  explicit SoilTypeRecord(int code_value) : code(code_value) {}

  // Sizes the four hydraulic and three frozen-soil table sets for layers 0..LayerCount (the
  // frozen-soil tables zeroed, FrozenTableSteps + 1 values each) and sets KTableSize and
  // SuctionTableSize to 30.
  void AllocateLayerTables();
  // Builds the water-content, suction and relative-conductivity tables of one layer from its
  // theta_sat, theta_res, alpha, Par_n, Par_m and Par_tau.
  void MakeHydraulicTables(int layer);
  // Fills the frozen-soil tables of one layer; x converts a temperature below 0 degC into a
  // suction (m per K).
  void MakeFreezingTables(int layer, double x);

  // Suction in m (0..150) at the water content theta (m3/m3).
  double SuctionFromTheta(int layer, double theta) const;
  // Relative hydraulic conductivity (0..1) at the smaller of the two water contents (m3/m3).
  double RelConductivityFromTheta(int layer, double theta1, double theta2) const {
    return RelConductivityAt(layer, theta2 < theta1 ? theta2 : theta1);
  }
  // Suction (m) and relative conductivity at one water content, as SuctionFromTheta and
  // RelConductivityFromTheta give them, from one search of the content table (both tables hold
  // the same contents): the column's pass needs both for every layer.
  struct SuctionAndConductivity {
    double suction_m;
    double krel;
  };
  SuctionAndConductivity SuctionAndRelConductivityAt(int layer, double theta) const;
  // The same two lookups from a guess of the bracket of theta in the layer's content table (the
  // index i with table[i] > theta >= table[i + 1]): a layer's content moves little from one pass
  // of the column to the next, and the guess, checked, saves most searches. bracket is updated to
  // the bracket found; any value serves as a first guess.
  double SuctionFromTheta(int layer, double theta, int& bracket) const;
  SuctionAndConductivity SuctionAndRelConductivityAt(int layer, double theta, int& bracket) const;
  // Water content (m3/m3) at the suction in m.
  double ThetaFromSuction(int layer, double suction_m) const;
  // The same from a guess of the suction's bracket among the suction steps (the index i with
  // step[i] < suction_m <= step[i + 1]), such as the bracket a lookup of the suction from a content
  // found.
  double ThetaFromSuction(int layer, double suction_m, int bracket) const;
  // Matric flux potential: the integral of the relative conductivity over the suction from 0 to
  // suction_m (m, suction capped at the last suction step). Its difference between two suctions
  // over their distance is the integral-mean relative conductivity between them.
  double MatricFluxPotential(int layer, double suction_m) const;
  // The same in two parts, so that a suction's table coordinate (one logarithm) serves several
  // layers: the coordinate of a suction (m) in the table, and the potential at a coordinate.
  static double MatricFluxCoordinate(double suction_m);
  double MatricFluxAt(int layer, double coordinate) const {
    const auto& flux = MatricFluxTable[layer];
    if (!(coordinate < kFluxTableSize)) return flux[kFluxTableSize];
    if (!(coordinate > 0)) return 0.0;
    const int i = static_cast<int>(coordinate);
    const double w = coordinate - i;
    return flux[i] + w * (flux[i + 1] - flux[i]);
  }
  // Whether two layers read the same hydraulic tables: the tables of one were built from the same
  // parameters as the other's and are a copy of them, so that a lookup in either gives the same
  // number bit for bit (the layers of one horizon).
  bool SharesHydraulicTables(int a, int b) const {
    const std::size_t size = HydraulicTableSource.size();
    if (a == b) return true;
    if (a < 0 || b < 0 || static_cast<std::size_t>(a) >= size || static_cast<std::size_t>(b) >= size) return false;
    return HydraulicTableSource[a] >= 0 && HydraulicTableSource[a] == HydraulicTableSource[b];
  }
  // Capillary length of the layer's soil (m): the matric flux potential of dry soil over Ks.
  double CapillaryLength(int layer) const { return MatricFluxTable[layer][kFluxTableSize]; }
  const std::vector<double>& GetKsat() const { return ksat; }

  // The per-layer arrays below are indexed 1..LayerCount like the record's lists; only the
  // layers that every given array covers are handled. Without temperatures nothing is written.
  // out[i]: relative saturation (0..1) of the liquid water of layer i at temperature_degC[i]
  // and water content theta[i].
  void LiquidFraction(std::span<double> out, std::span<const double> temperature_degC,
                      std::span<const double> theta) const;
  // out[i]: slope of that liquid saturation with temperature (1/K).
  void LiquidSaturationSlope(std::span<double> out, std::span<const double> temperature_degC,
                             std::span<const double> theta) const;
  // out[i] = water[i]*b*(liquid[i]*c + (1 - liquid[i])*f) + DryDensity[i]*DryHeatCapacity[i]
  // + extra[i], with the ice term f = d at or above 0 degC, e below -20 degC, linear between.
  void HeatCapacity(std::span<const double> temperature_degC, std::span<double> out, std::span<const double> liquid,
                    std::span<const double> extra, std::span<const double> water, double b, double c, double d,
                    double e) const;

  std::string name;  // at most 199 characters
  int code = 0;      // soil code; entry 0 of a table: the number of soils
  int method = 0;    // one-line entry: soil method (1)
  double FCap = 0;
  double mSB = 0;
  double FCapRange = 0;  // (mSB - FCap) * 0.01
  double ksat_topmodel = 0;
  double suction = 0;
  int KTableSize = 0;        // last index of ThetaTableK and KrelTable
  int SuctionTableSize = 0;  // last index of ThetaTable and SuctionTable
  int LayerCount = 0;
  int HorizonCount = 0;
  std::vector<int> LayersPerHorizon;  // 0..HorizonCount; index 0 holds LayerCount
  std::vector<HydraulicTable> ThetaTableK;
  std::vector<HydraulicTable> KrelTable;
  std::vector<HydraulicTable> ThetaTable;
  std::vector<HydraulicTable> SuctionTable;  // m
  // The matric flux potential (m) on kFluxTableSize steps evenly spaced in ln(1 + suction / 1 mm).
  static constexpr int kFluxTableSize = 240;
  std::vector<std::array<double, kFluxTableSize + 1>> MatricFluxTable;
  // Per layer: the layer whose tables MakeHydraulicTables built and this layer holds a copy of
  // (itself where it built them), -1 where that is not known.
  std::vector<int> HydraulicTableSource;
  std::vector<double> ksat;                  // saturated hydraulic conductivity after the reduction with depth
  std::vector<double> thickness;             // m, after ThicknessScaling
  std::vector<double> theta_sat;
  std::vector<double> theta_res;
  std::vector<double> Par_n;
  std::vector<double> Par_m;
  std::vector<double> alpha;  // 1/m
  std::vector<double> Par_tau;
  std::vector<double> k_recession;  // factor of the conductivity reduction with depth, per layer
  double KRecessionLegacy = 0;
  double maxratio = 0;
  double EvapMaxDepth = 0.1;     // m
  double MaxInterflowDepth = 2;  // m; also the depth limit of the conductivity reduction
  double ThicknessScaling = 1;   // factor applied to all layer thicknesses
  double TotalThickness = 0;     // m, sum of the scaled thicknesses of layers 1..n
  double PMacroThresh = 1;       // as read / 3 600 000
  double MacroCapacity = 0;      // as read / 3 600 000
  double MacroDepth = 0;
  double CapacityRedu = 1;
  // Fractions of sand, silt, clay and stones 1 to 4.
  std::array<double, 7> GrainSizeDist{0.3333, 0.3333, 0.3334, 0, 0, 0, 0};
  std::array<double, 11> SU_PAR{};  // parameters of the silting-up model
  std::vector<double> DryHeatCapacity;
  std::vector<double> DryDensity;
  std::vector<double> DryThermalConduct;
  double KMinFrozenSoil = -1;
  double KMinFrozenSoilLog = -20;  // ln(KMinFrozenSoil)
  double FreezeLimit = -10;        // degC, coldest temperature of the frozen-soil tables
  // Two terms the unsaturated zone computes on first use; <= 0 means not yet computed.
  double ConductTermA = -1;
  double ConductTermB = -1;
  int FrozenTableSteps = 1000;                                  // last index of the frozen-soil tables
  std::vector<std::vector<double>> LiquidSaturationTable;       // by temperature step
  std::vector<std::vector<double>> LiquidSaturationSlopeTable;  // 1/K, by temperature step
  std::vector<std::vector<double>> FreezingShiftTable;          // K (<= 0), by relative saturation

 private:
  // Relative conductivity at one water content; the public lookups that combine water
  // contents (or scale them) go through here.
  double RelConductivityAt(int layer, double theta) const;
  // Temperature (degC) at which the frozen-soil tables of a layer are read: the temperature
  // shifted by the freezing shift of the relative saturation of theta.
  double ShiftedTemperature(int layer, double temperature_degC, double theta) const;
  // Linear reading of a frozen-soil table at a temperature between FreezeLimit and 0 degC.
  double ReadAtTemperature(const std::vector<double>& table, double temperature_degC) const;
};

// A soil table: entry 0 is a header whose code holds the number of soils N, entries 1..N hold
// the soils in control-file order.
using SoilTable = std::vector<SoilTypeRecord>;
