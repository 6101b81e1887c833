#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "setup/defaultini.h"
#include "setup_test_support.h"

namespace preprocessor_test {

namespace {

using Symbols = std::vector<defaultini::Symbol>;

struct Preprocessor {
  explicit Preprocessor(const std::string& name) : bench(name) {
    int code = -1;
    setup = std::make_unique<defaultini>(code, bench.Log(), bench.Path("control.ini"), nullptr, 0,
                                         defaultini::kModelVariant, nullptr);
    EXPECT_EQ(code, 0);
  }
  // Expands content written as control.ini; returns the code thrown, 0 when none.
  int Run(const std::string& content) {
    bench.Write("control.ini", content);
    std::string expanded;
    try {
      setup->PreprocessControlFile(bench.Path("control.ini"), expanded);
    } catch (int code) {
      return code;
    }
    EXPECT_EQ(expanded, bench.Path("control.ini") + ".$$$");
    return 0;
  }
  std::string Copy() const { return bench.Read("control.ini.$$$"); }

  SetupTestBench bench;
  std::unique_ptr<defaultini> setup;
};

struct LineCase {
  const char* line;  // as read, without the added blank
  const char* expected_written;
  Symbols symbols;
};

}  // namespace

TEST(SubstituteSymbols, RewritesOneLine) {
  const Symbols basin = {{"$name", "basin"}};
  const Symbols ab = {{"$a", "1"}, {"$ab", "2"}};
  const std::vector<LineCase> cases = {
      {"$name//_zones.asc\n", "basin_zones.asc\n", basin},  // token cut at "//", join closed afterwards
      {"file = $name.asc\n", "file = basin.asc\n", {{"$name.asc", "basin.asc"}, {"$name", "x"}}},
      {"x $a;y\n", "x 1;y\n", ab},          // token cut at ";"
      {"x $ab y\n", "x 2 y\n", ab},         // exact name, not a prefix
      {"$a $ab $a\n", "1 2 1\n", ab},       // every occurrence
      {"value# comment\n", "value\n", {}},  // cut at the '#', nothing before it lost
      {"value # comment\n", "value \n", {}},
      {"# comment\n", "", {}},                                   // vanishes from the copy
      {"  # comment\n", "  \n", {}},                             // a blank-only line remains
      {"x = $a # $undefined\n", "x = 1 \n", ab},                 // comment cut before symbols
      {"http://host//dir\n", "http:hostdir\n", {}},              // every "//" joins
      {"$set $z = $undefined\n", "$set $z = $undefined\n", {}},  // definitions are left alone
      {"plain\n", "plain\n", {}},
  };
  Preprocessor p("substitute_table");
  for (const LineCase& c : cases) {
    std::string line = std::string(" ") + c.line;
    p.setup->SubstituteSymbols(line, 1, c.symbols, c.symbols.size());
    EXPECT_EQ(line.substr(line.empty() ? 0 : 1), c.expected_written) << "line: " << c.line;
  }
}

TEST(SubstituteSymbols, ValuesLoseTheirCommentButGainNoLineEnd) {
  Preprocessor p("substitute_values");
  std::string value = "5#x";
  EXPECT_EQ(p.setup->SubstituteSymbols(value, 1, {}, 0, defaultini::TextKind::Value), "5");
  value = "#x";
  EXPECT_EQ(p.setup->SubstituteSymbols(value, 1, {}, 0, defaultini::TextKind::Value), "#x");
}

TEST(SubstituteSymbols, UnknownAndSelfReferringSymbolsStopWithCode17) {
  Preprocessor p("substitute_errors");
  std::string line = " a = $b\n";
  EXPECT_THROW(
      try {
        p.setup->SubstituteSymbols(line, 7, {{"$a", "1"}}, 1);
      } catch (int code) {
        EXPECT_EQ(code, 17);
        throw;
      },
      int);
  EXPECT_NE(p.bench.Console().find("possible error in control file!\nundefined symbol at line 7:\n a = $b\n\n\n---"),
            std::string::npos);

  // Only the first count symbols are visible.
  line = " $b\n";
  EXPECT_THROW(p.setup->SubstituteSymbols(line, 2, {{"$a", "1"}, {"$b", "2"}}, 1), int);

  line = " x = $a\n";
  EXPECT_THROW(p.setup->SubstituteSymbols(line, 3, {{"$a", "[x$a"}}, 1), int);
  EXPECT_NE(p.bench.Console().find("symbol $a refers to itself (endless replacement) at line 3:"), std::string::npos);
}

TEST(PreprocessControlFile, WritesTheExpandedCopy) {
  Preprocessor p("file_expand");
  ASSERT_EQ(p.Run("# header comment\n"
                  "$set $dir = data/\n"
                  "$set $zones = $dir//zones.asc   # nested: expanded when defined\n"
                  "$set $grid = dem\n"
                  "$set $later = $grid\n"
                  "   $set $x = 1\n"  // indented: defines $x and is copied as it stands
                  "[zone_grid]\n"
                  "$zones\n"
                  "$later//.asc\n"
                  "$x # one\n"
                  "\n"
                  "last"),
            0);
  EXPECT_EQ(p.Copy(),
            "   $set $x = 1\n"
            "[zone_grid]\n"
            "data/zones.asc\n"
            "dem.asc\n"
            "1 \n"
            "\n"
            "last");
  EXPECT_NE(p.bench.Console().find("compiling symbols in control file " + p.bench.Path("control.ini")),
            std::string::npos);
}

TEST(PreprocessControlFile, SetInsideATrailingCommentStillDefines) {
  Preprocessor p("file_trailing_set");
  // Pass 1 takes the line as a definition (of the symbol "=" with the value "#"); pass 2 cuts
  // the comment first and writes the rest.
  ASSERT_EQ(p.Run("x = 1 # $set\ny\n"), 0);
  EXPECT_EQ(p.Copy(), "x = 1 \ny\n");
}

TEST(PreprocessControlFile, RepeatedTextValuesGiveOneWarningEach) {
  Preprocessor p("file_duplicates");
  ASSERT_EQ(p.Run("$set $a = grid\n$set $b = 5\n$set $c = grid\n$set $d = 5\n$set $e = nan\n$set $f = nan\n"), 0);
  const std::string console = p.bench.Console();
  const std::string warning = "content of symbol $a is the same as symbol $c, \n (which is: grid).\n";
  EXPECT_NE(console.find(warning), std::string::npos);
  EXPECT_EQ(console.find("is the same as symbol"), console.rfind("is the same as symbol"));  // only one
  EXPECT_NE(console.find("this may lead to collusions!"), std::string::npos);
}

// Lines are read whole, however long: a symbol is found wherever it stands and messages count
// the lines of the file, up to the longest line allowed, which is refused naming its line.
TEST(PreprocessControlFile, LongLinesAreReadWhole) {
  Preprocessor p("file_long_lines");
  const std::string long_line(2500, 'a');
  ASSERT_EQ(p.Run(long_line + "\nnext\n"), 0);
  EXPECT_EQ(p.Copy(), long_line + "\nnext\n");

  // A symbol across the 1199th character and a comment after 1500 characters.
  ASSERT_EQ(p.Run("$set $out = output/\n" + std::string(1196, 'a') + " $out x\n" + std::string(1500, 'a') + "#" +
                  std::string(1500, 'b') + "\nnext\n"),
            0);
  EXPECT_EQ(p.Copy(), std::string(1196, 'a') + " output/ x\n" + std::string(1500, 'a') + "\nnext\n");

  // The error after a line of 3013 characters is on the file's line 3.
  EXPECT_EQ(p.Run("x\n" + std::string(3013, 'a') + "\n$missing\n"), 17);
  EXPECT_NE(p.bench.Console().find("undefined symbol at line 3:"), std::string::npos) << p.bench.Console();

  const std::size_t longest = defaultini::kMaxControlLine;
  ASSERT_EQ(p.Run("x\n" + std::string(longest, 'a') + "\n"), 0);
  EXPECT_EQ(p.Run("x\n" + std::string(longest + 1, 'a') + "\n"), 17);
  EXPECT_NE(p.bench.Console().find("line longer than 1048576 characters (the longest line a control file may hold) "
                                   "at line 2:"),
            std::string::npos);
}

// Symbols that name the one before them many times grow by powers: the expansion of a value or line
// stops with 17 once it passes 1 MB, naming the symbol and the line, before it is made.
TEST(PreprocessControlFile, ExpansionsBeyondOneMegabyteStop) {
  Preprocessor p("file_growth");
  auto hundred_times = [](const std::string& name) {
    std::string value;
    for (int i = 0; i < 100; ++i) value += name + ";";
    return value;
  };
  // $b 1 KB, $c 110 KB, $d would be 11 MB.
  const std::string symbols =
      "$set $a = xxxxxxxxxx\n$set $b = " + hundred_times("$a") + "\n$set $c = " + hundred_times("$b") + "\n";
  ASSERT_EQ(p.Run(symbols + "$c\n"), 0);
  EXPECT_EQ(p.Copy().size(), 100 * 1101 + 1) << "110 KB stay allowed";
  EXPECT_EQ(p.Run(symbols + "$set $d = " + hundred_times("$c") + "\n"), 17);
  EXPECT_NE(p.bench.Console().find("symbol $c expands the line beyond 1048576 characters at line 4:"),
            std::string::npos)
      << p.bench.Console().substr(0, 2000);
  // A line of the file grows the same way.
  EXPECT_EQ(p.Run(symbols + "x = " + hundred_times("$c") + "\n"), 17);
  EXPECT_NE(p.bench.Console().find("symbol $c expands the line beyond 1048576 characters at line 4:\n x = "),
            std::string::npos);

  // Values of up to 1 MB each, but many of them: all values together hold at most 16 MB, and the
  // expanded copy at most 64 MB.
  std::string nine_times;
  for (int i = 0; i < 9; ++i) nine_times += "$c;";
  std::string many_symbols = symbols;
  for (int k = 1; k <= 17; ++k) {
    many_symbols += "$set $d" + std::to_string(k) + " = " + std::to_string(k) + nine_times + "\n";
  }
  EXPECT_EQ(p.Run(many_symbols), 17);
  EXPECT_NE(
      p.bench.Console().find("the values of the symbols up to $d17 hold more than 16777216 characters at line 20:"),
      std::string::npos);
  std::string many_lines = symbols;
  for (int k = 1; k <= 70; ++k) many_lines += "x = " + nine_times + "\n";
  EXPECT_EQ(p.Run(many_lines), 17);
  EXPECT_NE(p.bench.Console().find("the expanded copy " + p.bench.Path("control.ini") +
                                   ".$$$ grows beyond 67108864 characters at line 71:"),
            std::string::npos);
}

TEST(PreprocessControlFile, FailuresStopWithTheirCodes) {
  Preprocessor p("file_failures");
  EXPECT_EQ(p.Run("no symbols here\ncost = 5$\n"), 17);
  EXPECT_NE(p.bench.Console().find("undefined symbol at line 2:\n cost = 5$\n"), std::string::npos);
  EXPECT_EQ(p.Run("$set $a = x$a\n"), 17);  // a value that holds its own name

  std::string expanded;
  EXPECT_THROW(
      try { p.setup->PreprocessControlFile(p.bench.Path("absent.ini"), expanded); } catch (int code) {
        EXPECT_EQ(code, 28);
        throw;
      },
      int);
  EXPECT_NE(p.bench.Console().find("error opening " + p.bench.Path("absent.ini")), std::string::npos);
}

}  // namespace preprocessor_test
