// Reading one entry of the land-use table: one-line entries and block entries.
#include <cmath>
#include <new>
#include <sstream>

#include "framework/diagnostics_log.h"
#include "framework/landuse_record.h"
#include "framework/parameter_entry_keys.h"
#include "framework/text_tools.h"
#include "framework/unjudged_numbers.h"

namespace {

// Thrown inside a block entry after the failure's own message; the entry then logs its summary.
struct EntryFailed {};

constexpr const char* kMethodNames[] = {"VariableDayCount", "DynamicPhenology_1", "DynamicPhenology_2",
                                        "DynamicPhenology_3", "DynamicPhenology_4"};

// Values of keys that an entry does not give.
constexpr double kRsInterceptionDefault = 20;  // s/m
constexpr double kRsEvaporationDefault = 200;  // s/m
constexpr double kCropDistanceDefault = 0.3;   // m
constexpr double kKSTDefault = 10;
constexpr double kCWRDefault = 1.5;
constexpr double kRoughCoefficientDefaults[4] = {0, 0.0198, 0.712, 0.142};
constexpr double kStemDiameterDefault = 0.01;  // m
constexpr double kResidueCoverageDefault = 0.01;
constexpr double kFrostDefault = -9999.9;
constexpr int kNoSoilTillage = -9999;
constexpr int kOtherCultivation = 3;
// Day lists are split at blanks, tabs, line ends, ";" and ",".
constexpr const char* kDaySeparators = "\t \r\n;,";

std::string CutName(std::string word) {
  if (word.size() > static_cast<std::size_t>(LanduseRecord::kMaxNameLength)) word.resize(LanduseRecord::kMaxNameLength);
  return word;
}

// Silting-up and frozen-soil values of an entry that gives none of their keys.
void SetSiltingAndFrostDefaults(LanduseRecord& r) {
  const auto list_size = static_cast<std::size_t>(r.FixPointCount) + 1;
  r.SoilTillageCount = 0;
  r.SoilTillage.assign(1, kNoSoilTillage);
  r.SR_cultivation = kOtherCultivation;
  r.SR_CropDistX = kCropDistanceDefault;
  r.SR_CropDistY = kCropDistanceDefault;
  r.SR_K_ST = kKSTDefault;
  r.SR_C_WR = kCWRDefault;
  r.SR_rough_coeff1.assign(std::begin(kRoughCoefficientDefaults), std::end(kRoughCoefficientDefaults));
  r.SR_rough_coeff2 = r.SR_rough_coeff1;
  r.SR_StemDiameter.assign(list_size, kStemDiameterDefault);
  r.SR_ResidCovrg.assign(list_size, kResidueCoverageDefault);
  r.NFactor.assign(list_size, kFrostDefault);
  r.nf_freezing = kFrostDefault;
  r.nf_thawing = kFrostDefault;
}

constexpr const char* kTable = "[landuse_table]";

// The numbers of field key of the entry with code were read: they stay noted until the field is
// judged by its row.
void NoteField(int code, std::string_view key) { UnjudgedNumbers::NoteField(kTable, std::to_string(code), key); }

// Splits a day list and reads each token as an integer (index 0 = last day - 366).
// Returns false when the list holds no day or a token that is no integer.
bool ReadDayList(const std::string& value, std::vector<int>& days, int& count) {
  std::vector<std::string> tokens;
  Tokenize(value, kDaySeparators, tokens, false);
  if (tokens.empty()) return false;
  days.assign(tokens.size() + 1, 0);
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    if (!LeadingInteger(tokens[i], days[i + 1])) return false;
  }
  count = static_cast<int>(tokens.size());
  days[0] = days.back() - 366;
  return true;
}

// The items of one block entry, read key by key from the text after its "{".
class BlockItems {
 public:
  BlockItems(LanduseRecord& record, DiagnosticsLog& log, const std::string& body)
      : r_(record), log_(log), body_(body) {}

  bool Find(const char* key, std::string& value) const { return FindEntryKey(body_, key, value); }
  // Find for a key whose value is read as numbers: the field is noted as read.
  bool FindNumbers(const char* key, std::string& value) const {
    if (!Find(key, value)) return false;
    NoteField(r_.code, key);
    return true;
  }

  double Number(const char* key, double if_missing) const {
    std::string value;
    return FindNumbers(key, value) ? Finite(key, EntryNumber(value)) : if_missing;
  }
  // A value of the table that is no finite number ("nan", "inf") fails the entry.
  double Finite(const char* key, double v) const {
    if (std::isfinite(v)) return v;
    log_ << "FATAL: parameter \"" << key << "\" for land use " << r_.code << " holds " << v
         << ", which is no finite number"
         << "[end-entry]";
    throw EntryFailed{};
  }
  int Integer(const char* key, int if_missing) const {
    std::string value;
    return FindNumbers(key, value) ? EntryInteger(value) : if_missing;
  }
  double RequiredNumber(const char* key) const {
    std::string value;
    if (!FindNumbers(key, value)) throw EntryFailed{};
    return Finite(key, EntryNumber(value));
  }
  // Required keys of the phenology methods say which key is missing.
  double AnnouncedNumber(const char* key) const {
    std::string value;
    if (!FindNumbers(key, value)) {
      log_ << "FATAL: parameter \"" << key << "\" not found for land use " << r_.code << "[end-entry]";
      throw EntryFailed{};
    }
    return Finite(key, EntryNumber(value));
  }
  int AnnouncedInteger(const char* key) const {
    std::string value;
    if (!FindNumbers(key, value)) {
      log_ << "FATAL: parameter \"" << key << "\" not found for land use " << r_.code << "[end-entry]";
      throw EntryFailed{};
    }
    return EntryInteger(value);
  }
  double NumberOrInfo(const char* key, double default_value) const {
    std::string value;
    if (FindNumbers(key, value)) return Finite(key, EntryNumber(value));
    log_ << "INFO: parameter \"" << key << "\" not found for land use " << r_.code << "; Using default of "
         << default_value << "[end-entry]";
    return default_value;
  }
  // A list of count values at 1..count, 0 repeating count; a missing optional list takes
  // if_missing at every index. A list with fewer values fails the entry.
  std::vector<double> List(const char* key, int count, bool required, double if_missing) const {
    std::vector<double> values(static_cast<std::size_t>(count) + 1, if_missing);
    std::string value;
    if (!FindNumbers(key, value)) {
      if (required) throw EntryFailed{};
      return values;
    }
    if (!ReadValueList(value, values, count)) {
      log_ << "FATAL: parameter \"" << key << "\" for land use " << r_.code << " gives fewer than " << count
           << " values"
           << "[end-entry]";
      throw EntryFailed{};
    }
    for (int k = 1; k <= count; ++k) Finite(key, values[static_cast<std::size_t>(k)]);
    return values;
  }

  // ReadValueList: whitespace-separated numbers into values[1..count], values[0] = values[count].
  static bool ReadValueList(const std::string& value, std::vector<double>& values, int count) {
    if (EntryNumbers(value, values.data(), count) < count) return false;
    values[0] = values[static_cast<std::size_t>(count)];
    return true;
  }

 private:
  LanduseRecord& r_;
  DiagnosticsLog& log_;
  const std::string& body_;
};

}  // namespace

void LanduseRecord::ParseLegacyEntry(DiagnosticsLog& log, const std::string& line, int model_variant) {
  std::istringstream in(line);
  const auto check = [&](bool ok) {
    if (ok) return;
    log << "FATAL: landuse table code " << code << ": some values could not be read\n" << line << "[end-entry]";
    throw 29;
  };
  int new_code = 0;
  check(static_cast<bool>(in >> new_code));
  code = new_code;
  std::string word;
  check(static_cast<bool>(in >> word));
  name = CutName(word);
  for (const char* field : {"Albedo", "rsc", "JulDays", "LAI", "Z0", "VCF", "RootDepth"}) NoteField(code, field);
  if (model_variant == 2)
    for (const char* field : {"RootDist", "HReduDry"}) NoteField(code, field);
  double albedo = 0;
  check(static_cast<bool>(in >> albedo));
  double monthly_rsc[12];
  for (double& v : monthly_rsc) check(static_cast<bool>(in >> v));
  int days[4];
  for (int& d : days) check(static_cast<bool>(in >> d));
  double courses[4][4];  // LAI, Z0, VCF, root depth at the four fix points
  for (auto& course : courses)
    for (double& v : course) check(static_cast<bool>(in >> v));
  if (model_variant == 2) check(static_cast<bool>(in >> RootDist >> HReduDry));

  method = kOneLine;
  FixPointCount = 4;
  Albedo.assign(5, albedo);
  rsc.assign(14, 0.0);
  for (int m = 1; m <= 12; ++m) rsc[static_cast<std::size_t>(m)] = monthly_rsc[m - 1];
  rsc[0] = rsc[12];
  rsc[13] = rsc[1];
  rs_evaporation = rsc;
  // A one-line entry has no interception resistance; it takes the value of a block entry without one.
  rs_interception.assign(14, kRsInterceptionDefault);
  JulDays.assign(days, days + 4);
  JulDays.insert(JulDays.begin(), days[3] - 366);
  std::vector<double>* lists[4] = {&LAI, &Z0, &VCF, &RootDepth};
  for (int k = 0; k < 4; ++k) {
    lists[k]->assign(courses[k], courses[k] + 4);
    lists[k]->insert(lists[k]->begin(), courses[k][3]);
  }
  TReduWet = 0.95;
  LimitReduWet = 0;
  AltDep = {-0.025, 0.025, 0.025, -0.025, -0.025};
  SetSiltingAndFrostDefaults(*this);
}

bool LanduseRecord::ReadJulDays(DiagnosticsLog& log, const std::string& text) {
  std::string value;
  if (!FindEntryKey(text, "JulDays", value)) return false;
  NoteField(code, "JulDays");
  int count = 0;
  if (!ReadDayList(value, JulDays, count)) {
    log << "FATAL: parameter \"JulDays\" for land use " << code << " holds no list of days"
        << "[end-entry]";
    return false;
  }
  FixPointCount = count;
  if (method == kDynamicPhenology3) {
    if (JulDays[1] != 1) {
      log << "FATAL: Error in Landuse Table (Code: " << code
          << "): for Method DynamicPhenology_3 the first sample day (JulDay) must be 1 and not " << JulDays[1]
          << "[end-entry]";
      return false;
    }
    if (JulDays[static_cast<std::size_t>(count)] != 366) {
      log << "FATAL: Error in Landuse Table (Code: " << code
          << "): for Method DynamicPhenology_3 the last sample day (JulDay) must be 366 and not "
          << JulDays[static_cast<std::size_t>(count)] << "[end-entry]";
      return false;
    }
  }
  return true;
}

bool LanduseRecord::ReadSoilTillage(DiagnosticsLog& log, const std::string& text) {
  SoilTillageCount = 0;
  SoilTillage.assign(1, kNoSoilTillage);
  std::string value;
  std::vector<std::string> tokens;
  // No key, or a key without days: no soil tillage.
  if (!FindEntryKey(text, "SoilTillage", value) || Tokenize(value, kDaySeparators, tokens, false) == 0) return true;
  NoteField(code, "SoilTillage");
  int count = 0;
  if (!ReadDayList(value, SoilTillage, count)) {
    log << "FATAL: parameter \"SoilTillage\" for land use " << code << " holds a value that is no day"
        << "[end-entry]";
    return false;
  }
  SoilTillageCount = count;
  return true;
}

void LanduseRecord::ParseBlockEntry(DiagnosticsLog& log, const std::string& text, const std::string& method_name) {
  int new_method = 0;
  for (int i = 0; i < 5; ++i)
    if (method_name == kMethodNames[i]) new_method = i + kVariableDayCount;
  if (new_method == 0) {
    log << "FATAL: landuse table method unknown " << text << "[end-entry]";
    throw 29;
  }
  method = new_method;
  ChillingUnknown = false;
  PhenologyStartDay = -1;

  const std::size_t brace = text.find('{');
  const std::string body = brace == std::string::npos ? std::string() : text.substr(brace);
  try {
    std::istringstream head(text);
    int new_code = 0;
    if (!(head >> new_code)) throw EntryFailed{};
    code = new_code;
    std::string word;
    if (!(head >> word) || brace == std::string::npos) throw EntryFailed{};
    name = CutName(word);

    const BlockItems items(*this, log, body);
    const bool phenology_1 =
        method == kDynamicPhenology1 || method == kDynamicPhenology2 || method == kDynamicPhenology4;
    RootDist = items.RequiredNumber("RootDist");
    TReduWet = items.RequiredNumber("TReduWet");
    std::string value;
    if (items.Find("useInternalParameters", value)) {
      const std::size_t first = value.find_first_of("01");
      if (first == std::string::npos) throw EntryFailed{};
      InternalParameterText = value.substr(first);
    } else {
      InternalParameterText = "11111111";
    }
    InternalParameterMask = 0;
    for (std::size_t i = 0; i < 8 && i < InternalParameterText.size(); ++i)
      if (InternalParameterText[i] == '1') InternalParameterMask += 1 << (7 - i);
    LimitReduWet = items.Number("LimitReduWet", 0);
    HReduDry = items.RequiredNumber("HReduDry");
    StartVegetationPeriodForBalance = items.Integer("StartVegetationPeriodForBalance", 0);
    StopVegetationPeriodForBalance = items.Integer("StopVegetationPeriodForBalance", 0);
    JDVegetationResetForBalance = items.Integer("JDVegetationResetForBalance", -1);
    JDVegetationWriteForBalance = items.Integer("JDVegetationWriteForBalance", -1);
    IntercepCap = items.Number("IntercepCap", -1);
    StressFactorDynPhen = items.Number("StressFactorDynPhen", 0);
    if (!ReadJulDays(log, body)) throw EntryFailed{};
    const int n = FixPointCount;
    if (phenology_1) {
      // A negative day marks the fix point whose day the phenology finds per cell.
      DynamicFixPoint = -1;
      for (int i = 1; i < n; ++i) {
        if (JulDays[static_cast<std::size_t>(i)] < 0) {
          DynamicFixPoint = i;
          break;
        }
      }
      FStar = items.AnnouncedNumber("F*");
    }
    if (phenology_1 || method == kDynamicPhenology3) {
      DP1_t1_dorm = items.AnnouncedInteger("DP1_t1_dorm");
      DP1_T_Bf = items.AnnouncedNumber("DP1_T_Bf");
      JDReset_TStart = items.AnnouncedInteger("JDReset_TStart");
      maxStartJDforDP1 = items.AnnouncedInteger("maxStartJDforDP1");
    }
    if (method == kDynamicPhenology2) {
      DP2_t0_dorm = items.AnnouncedInteger("DP2_t0_dorm");
      DP2_t1_dorm = items.AnnouncedInteger("DP2_t1_dorm");
      DP2_T_Bf = items.AnnouncedNumber("DP2_T_Bf");
      DP2_T_Bc = items.AnnouncedNumber("DP2_T_Bc");
      DP2_Par_a = items.AnnouncedNumber("DP2_Par_a");
      DP2_Par_b = items.AnnouncedNumber("DP2_Par_b");
      DP2_Offset_1 = items.NumberOrInfo("DP2_Offset_1", -3.4);
      DP2_Offset_2 = items.NumberOrInfo("DP2_Offset_2", 12);
    }
    if (method == kDynamicPhenology4) {
      DP4_t0_dorm = items.AnnouncedInteger("DP4_t0_dorm");
      DP4_t1_dorm = items.AnnouncedInteger("DP4_t1_dorm");
      DP4_T0 = items.AnnouncedNumber("DP4_T0");
      DP4_T1 = items.AnnouncedNumber("DP4_T1");
      DP4_Par_a = items.AnnouncedNumber("DP4_Par_a");
      DP4_Par_b = items.AnnouncedNumber("DP4_Par_b");
      DP4_T_xylstop = items.AnnouncedNumber("DP4_T_xylstop");
      DP4_t_xs1 = items.AnnouncedInteger("DP4_t_xs1");
      DP4_SPSLF = items.AnnouncedInteger("DP4_SPSLF");
    }
    if (method == kDynamicPhenology3) ForcingThreshold = items.List("ForcingThreshold", n, true, 0);
    Albedo = items.List("Albedo", n, true, 0);
    rsc = items.List("rsc", n, true, 0);
    LAI = items.List("LAI", n, true, 0);
    Z0 = items.List("Z0", n, true, 0);
    VCF = items.List("VCF", n, true, 0);
    RootDepth = items.List("RootDepth", n, true, 0);
    AltDep = items.List("AltDep", n, true, 0);
    rs_interception = items.List("rs_interception", n, false, kRsInterceptionDefault);
    rs_evaporation = items.List("rs_evaporation", n, false, kRsEvaporationDefault);
    if (!ReadSoilTillage(log, body)) throw EntryFailed{};
    if (items.Find("SR_cultivation", value)) {
      if (value.find("other") != std::string::npos) {
        SR_cultivation = 3;
      } else if (value.find("nonconserving") != std::string::npos) {
        SR_cultivation = 2;
      } else if (value.find("conserving") != std::string::npos) {
        SR_cultivation = 1;
      } else {
        log << "FATAL: no valid value for parameter \"SR_cultivation\" for land use " << code << "[end-entry]";
        throw EntryFailed{};
      }
    } else {
      SR_cultivation = kOtherCultivation;
    }
    SR_CropDistX = items.Number("SR_CropDistX", kCropDistanceDefault);
    SR_CropDistY = items.Number("SR_CropDistY", kCropDistanceDefault);
    SR_K_ST = items.Number("SR_K_ST", kKSTDefault);
    SR_C_WR = items.Number("SR_C_WR", kCWRDefault);
    const auto rough_coefficients = [&](const char* key) {
      if (items.Find(key, value)) return items.List(key, 3, false, 0);
      return std::vector<double>(std::begin(kRoughCoefficientDefaults), std::end(kRoughCoefficientDefaults));
    };
    SR_rough_coeff1 = rough_coefficients("SR_rough_coeff1");
    SR_rough_coeff2 = rough_coefficients("SR_rough_coeff2");
    SR_StemDiameter = items.List("SR_StemDiameter", n, false, kStemDiameterDefault);
    SR_ResidCovrg = items.List("SR_ResidCovrg", n, false, kResidueCoverageDefault);
    NFactor = items.List("n-factor", n, false, kFrostDefault);
    nf_freezing = items.Number("nf_freezing", kFrostDefault);
    nf_thawing = items.Number("nf_thawing", kFrostDefault);
  } catch (const EntryFailed&) {
    log << "FATAL: landuse table code " << code << ": some values could not be read\n" << body << "[end-entry]";
    throw 29;
  } catch (const std::bad_alloc&) {
    log << "FATAL: landuse table code " << code << ": some values could not be read\n" << body << "[end-entry]";
    throw 29;
  }
}
