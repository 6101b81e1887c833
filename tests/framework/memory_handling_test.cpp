#include "framework/memory_handling.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <sstream>

#include "diag_xml.h"
#include "framework/diagnostics_log.h"
#include "temp_dir.h"

namespace memory_handling_test {

namespace {

// A memory_handling with a log whose entries the test can read.
class MemoryHandlingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    path_ = TestDir("mem_" + name) / "diag.xml";
    log_ = std::make_unique<DiagnosticsLog>(path_.string(), DIAG_DEBUG, console_);
    mem_.logger = log_.get();
    mem_.ModuleName = "snow_model";
  }
  std::vector<DiagLine> Entries() {
    log_.reset();
    std::vector<DiagLine> lines;
    EXPECT_EQ(ParseDiagXml(ReadFile(path_), lines), "");
    return lines;
  }
  // Runs f, expects the code and returns the entries logged.
  template <typename F>
  std::vector<DiagLine> ExpectCode(int expected, F f) {
    try {
      f();
      ADD_FAILURE() << "no exception";
    } catch (int code) {
      EXPECT_EQ(code, expected);
    }
    return Entries();
  }

  std::ostringstream console_;
  std::filesystem::path path_;
  std::unique_ptr<DiagnosticsLog> log_;
  memory_handling mem_;
};

TEST_F(MemoryHandlingTest, MatrixRowsFirstToLastAreContiguousAndZeroed) {
  Matrix m = mem_.matrix(3, 6, 0, 4);
  EXPECT_EQ(m.FirstRow(), 3);
  EXPECT_EQ(m.LastRow(), 6);
  EXPECT_EQ(m.LastColumn(), 4);
  ASSERT_EQ(m.Size(), 4u * 5u);
  for (long r = 3; r <= 6; ++r) {
    EXPECT_EQ(m[r], m.Data() + (r - 3) * 5) << r;  // one row-major block
    for (long c = 0; c <= 4; ++c) EXPECT_EQ(m[r][c], 0.0);
  }
  m[6][4] = 7.5;
  m[3][0] = -1;
  EXPECT_EQ(m.Data()[m.Size() - 1], 7.5);
  EXPECT_EQ(m.Data()[0], -1);
  mem_.free_matrix(m);
  EXPECT_TRUE(m.Empty());
}

TEST_F(MemoryHandlingTest, ThousandColumnRowsAreAccepted) {
  Matrix m = mem_.matrix(1, 2, 0, 1000);
  EXPECT_EQ(m[2] - m[1], 1001);  // 8008 bytes per row
  EXPECT_EQ(Entries(), std::vector<DiagLine>{});
}

TEST_F(MemoryHandlingTest, TooLongRowsAreCode1) {
  const auto entries = ExpectCode(1, [&] { mem_.matrix(1, 1, 0, 300000000L - 1); });
  EXPECT_EQ(entries, (std::vector<DiagLine>{{0, "too long matrix rows"}}));
}

TEST_F(MemoryHandlingTest, MatrixTooLargeForAnyBlockIsCode1) {
  // 10^17 rows of 101 doubles: the element count alone exceeds every address range.
  const auto entries = ExpectCode(1, [&] { mem_.matrix(1, 100000000000000000L, 0, 100); });
  EXPECT_EQ(entries, (std::vector<DiagLine>{{0, "memory allocation error 2 in matrix()"}}));
}

TEST_F(MemoryHandlingTest, EmptyRowRangeGivesEmptyMatrix) {
  Matrix m = mem_.matrix(5, 4, 0, 10);
  EXPECT_TRUE(m.Empty());
}

TEST_F(MemoryHandlingTest, Matrix3DLevelsHoldRowsFromZero) {
  Matrix3D t = mem_.matrix_3d(1, 3, 1, 4, 2);
  EXPECT_EQ(t.FirstLevel(), 1);
  EXPECT_EQ(t.LastLevel(), 3);
  for (long l = 1; l <= 3; ++l) {
    EXPECT_EQ(t[l].FirstRow(), 0);
    EXPECT_EQ(t[l].LastRow(), 4);
    EXPECT_EQ(t[l].LastColumn(), 2);
  }
  t[3][4][2] = 1;
  EXPECT_EQ(t[1][4][2], 0);  // levels do not share memory
  mem_.free_matrix_3d(t);
  EXPECT_TRUE(t.Empty());
}

TEST_F(MemoryHandlingTest, Matrix3DTooLargeIsCode1) {
  const auto entries = ExpectCode(1, [&] { mem_.matrix_3d(1, 1, 0, 4000000000000L, 999999); });
  EXPECT_EQ(entries, (std::vector<DiagLine>{{0, "memory allocation error (3) in 3_d_matrix()"}}));
}

TEST_F(MemoryHandlingTest, AllocBufferIsZeroed) {
  const std::vector<char> b = mem_.alloc_buffer(100, 7);
  ASSERT_EQ(b.size(), 100u);
  for (char c : b) EXPECT_EQ(c, 0);
}

TEST_F(MemoryHandlingTest, FailedBufferIsMemoryErrorCode81WithCallersCode) {
  const auto entries = ExpectCode(81, [&] { mem_.alloc_buffer(SIZE_MAX, 23); });
  EXPECT_EQ(entries, (std::vector<DiagLine>{{0, "memory allocation error in snow_model (23"}}));
  EXPECT_EQ(console_.str(), "memory allocation error in snow_model (23\n");
}

TEST(MemoryHandlingHalvings, Table) {
  memory_handling mem;
  const struct {
    double x, n;
  } cases[] = {{-5, 0}, {0, 0}, {1, 0}, {1.5, 1}, {2, 1}, {2.01, 2}, {1024, 10}, {1025, 11}};
  for (const auto& c : cases) EXPECT_EQ(mem.halvings(c.x), c.n) << c.x;
}

}  // namespace

}  // namespace memory_handling_test
