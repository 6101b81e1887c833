#include "meteo/regression_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "meteo/meteo_test_support.h"

namespace regression_file_test {

namespace {

constexpr double kN = 9999;  // records without regression have a1 = -10000

// Little-endian bytes of a record of the binary form.
std::string BinaryRecord(const std::vector<std::int64_t>& date, const std::vector<double>& numbers) {
  std::string bytes;
  auto put = [&bytes](std::uint64_t v) {
    for (int k = 0; k < 8; ++k) bytes += static_cast<char>((v >> (8 * k)) & 0xFF);
  };
  for (std::int64_t d : date) put(static_cast<std::uint64_t>(d));
  for (double x : numbers) {
    std::uint64_t v;
    std::memcpy(&v, &x, sizeof v);
    put(v);
  }
  return bytes;
}

struct Rec {
  std::vector<std::int64_t> date;  // year, month, day, hour as written
  std::vector<double> numbers;     // a1 b1 zlow a2 b2 zup a3 b3 c0 cx cy
};

std::vector<double> Numbers(double base) {
  return {base, -0.0065, 500, base + 1, 0.1, 1500, base + 2, 1e-300, -9999, 0.25, -3.5e-7};
}

// The start record (1 June 1995, hour 23, written as year 95), then records that try the year rules.
const std::vector<Rec> kRecords = {
    {{94, 12, 31, 24}, Numbers(1)}, {{95, 6, 1, 23}, Numbers(2)}, {{95, 6, 1, 24}, Numbers(3)},
    {{1995, 6, 2, 1}, Numbers(4)},  {{999, 1, 1, 0}, Numbers(5)}, {{0, 1, 2, 3}, Numbers(6)},
    {{2001, 2, 3, 4}, Numbers(7)},  {{0, 0, 0, 0}, Numbers(8)},   {{2001, 2, 3, 5}, Numbers(9)},
};
const ModelDate kStart{23, 1, 6, 1995};
// Dates as taken after the start record: a year up to 999 gets 1900 added.
const std::vector<ModelDate> kTaken = {
    {24, 1, 6, 1995}, {1, 2, 6, 1995}, {24, 31, 12, 2898}, {3, 2, 1, 1900}, {4, 3, 2, 2001}};  // "999 1 1 0": 31.12.998 24 h

std::string TextForm(const std::vector<Rec>& records) {
  std::string text = "jr mo a1 b1 zlow a2 b2 zup a3 b3 c0 cx cy\n";
  char buffer[64];
  for (const Rec& r : records) {
    for (std::int64_t d : r.date) text += std::to_string(d) + " ";
    for (double x : r.numbers) {
      std::snprintf(buffer, sizeof buffer, " %.17g", x);
      text += buffer;
    }
    text += "\n";
  }
  return text;
}

std::string BinaryForm(const std::vector<Rec>& records) {
  std::string bytes;
  for (const Rec& r : records) bytes += BinaryRecord(r.date, r.numbers);
  return bytes;
}

std::vector<double> Coefficients(const RegressionCoefficients& c) {
  return {c.a[1], c.b[1], c.zlow, c.a[2], c.b[2], c.zup, c.a[3], c.b[3], c.c0, c.cx, c.cy};
}

class RegressionFileTest : public MeteoTest {
 protected:
  RegressionFile Open(const std::string& bytes, std::int64_t capacity = RegressionFile::kCapacity) {
    RegressionFile f(log_.get(), "temperature", Write("regression.dat", bytes), kN, capacity);
    f.OpenRegressionFile(kStart);
    return f;
  }
};

TEST_F(RegressionFileTest, TheFirstBytesDecideTheForm) {
  struct Case {
    std::string start;
    bool text;
  };
  const std::vector<Case> cases = {{"jr mo", true}, {"jrXmo header", true}, {"jx mo", false}, {"jr m", false},
                                   {"\xEF\xBB\xBFjr mo", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    RegressionFile f(log_.get(), "temperature", Write("form.dat", c.start + "\n95 6 1 23 1 2 3 4 5 6 7 8 9 10 11\n"),
                     kN);
    const int code = CodeOf([&] { f.OpenRegressionFile(kStart); });
    EXPECT_EQ(f.textForm, c.text);
    if (c.text) {
      EXPECT_EQ(code, 0) << "the start record is found";
    }
  }
}

// Both forms of the same records give the same dates and numbers, across blocks of two records;
// the binary numbers come back bit for bit.
TEST_F(RegressionFileTest, TextAndBinaryRecordsRoundTrip) {
  for (const bool text : {true, false}) {
    SCOPED_TRACE(text ? "text" : "binary");
    RegressionFile f = Open(text ? TextForm(kRecords) : BinaryForm(kRecords), 2);
    EXPECT_EQ(f.textForm, text);
    EXPECT_EQ(f.fileDate, kStart);
    EXPECT_EQ(Coefficients(f.coefficients), Numbers(2));
    bool finished = false;
    for (std::size_t k = 0; k < kTaken.size(); ++k) {
      f.NextRegressionRecord(finished);
      ASSERT_FALSE(finished) << k;
      EXPECT_EQ(f.fileDate, kTaken[k]) << k;
      EXPECT_EQ(Coefficients(f.coefficients), Numbers(3.0 + k)) << k;
    }
    f.NextRegressionRecord(finished);  // the end marker
    EXPECT_TRUE(finished);
  }
  EXPECT_TRUE(Logged("looking for starting date 1.6.1995 for temperature in " + Path("regression.dat")));
}

TEST_F(RegressionFileTest, RewindBeginsWithTheStartRecord) {
  RegressionFile f = Open(BinaryForm(kRecords), 2);
  bool finished = false;
  for (int k = 0; k < 4; ++k) f.NextRegressionRecord(finished);
  f.Rewind(kStart);
  EXPECT_EQ(f.readPosition(), f.startPosition());
  EXPECT_EQ(f.startPosition(), 120);
  f.NextRegressionRecord(finished);
  EXPECT_EQ(f.fileDate, kStart);
  EXPECT_EQ(Coefficients(f.coefficients), Numbers(2));
}

TEST_F(RegressionFileTest, AMissingStartDateStopsWithCode51) {
  for (const bool text : {true, false}) {
    SCOPED_TRACE(text ? "text" : "binary");
    std::vector<Rec> later(kRecords.begin() + 2, kRecords.end());
    RegressionFile f(log_.get(), "temperature", Write("late.dat", text ? TextForm(later) : BinaryForm(later)), kN);
    EXPECT_EQ(CodeOf([&] { f.OpenRegressionFile(kStart); }), 51);
    EXPECT_TRUE(FatalLogged("\nEOF reached: " + Path("late.dat") + ", date 1.6.1995, 23. h not found!")) << Console();
  }
  RegressionFile missing(log_.get(), "temperature", Path("none.dat"), kN);
  EXPECT_EQ(CodeOf([&] { missing.OpenRegressionFile(kStart); }), 49);
  EXPECT_TRUE(FatalLogged("\nerror opening file " + Path("none.dat")));
}

TEST_F(RegressionFileTest, UnusableNumbersMakeARecordWithoutRegression) {
  RegressionFile f = Open(
      "jr mo\n95 6 1 23 1 2 3 4 5 6 7 8 9 10 11\n95 6 1 24 1 2 x 4 5 6 7 8 9 10 11\n95 6 2 1 1 2 3\n"
      "95 6 2 2 1 2 3 4 5 6 7 8 9 10 11\n");
  bool finished = false;
  for (int k = 0; k < 2; ++k) {
    f.NextRegressionRecord(finished);
    EXPECT_EQ(f.coefficients.a[1], -kN - 1) << k;
  }
  f.NextRegressionRecord(finished);
  EXPECT_EQ(f.coefficients.a[1], 1);
  EXPECT_EQ(f.coefficients.cy, 11);
  EXPECT_TRUE(WarningLogged("2 records of " + Path("regression.dat") +
                            " from line 3 on hold numbers that cannot be used; they count as records without "
                            "regression"))
      << Console();
}

TEST_F(RegressionFileTest, APartialBinaryRecordEndsTheData) {
  std::vector<Rec> records(kRecords.begin() + 1, kRecords.begin() + 3);
  std::string bytes = BinaryForm(records) + BinaryForm({kRecords[3]}).substr(0, 40);
  RegressionFile f = Open(bytes);
  bool finished = false;
  f.NextRegressionRecord(finished);
  EXPECT_FALSE(finished);
  f.NextRegressionRecord(finished);
  EXPECT_TRUE(finished);
  EXPECT_TRUE(WarningLogged(Path("regression.dat") +
                            " ends in a partial record of 40 bytes at byte 240; the data of temperature end there"))
      << Console();
}

TEST_F(RegressionFileTest, ABlockReadOfAVanishedFileStopsWithCode49) {
  for (const bool text : {true, false}) {
    RegressionFile f = Open(text ? TextForm(kRecords) : BinaryForm(kRecords));
    std::filesystem::remove(Path("regression.dat"));
    bool finished = false;
    EXPECT_EQ(CodeOf([&] { f.NextRegressionRecord(finished); }), 49);
    EXPECT_TRUE(FatalLogged(text ? "\nerror opening file " + Path("regression.dat")
                                 : "error opening regression file " + Path("regression.dat") + " in binary mode"));
  }
}

}  // namespace

}  // namespace regression_file_test
