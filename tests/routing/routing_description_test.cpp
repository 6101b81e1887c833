#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "routing/description_stream.h"
#include "routing/routing_description_reader.h"
#include "routing_test_bench.h"

namespace routing_description_test {

namespace {

const std::string kTG3 = "TG 3 (AE = 0.04, f = 1.0)\n";
const std::string kTG5 = "TG 5 (AE = 0.07, f = 1.0)\n";

// Counting searches again one character after the first character of every match.
TEST(RoutingDescription, CountPattern) {
  const struct {
    const char* text;
    const char* pattern;
    int count;
  } cases[] = {{"OL 3 OL 4", "OL", 2}, {"POOL 7", "OL", 1}, {"SUMTRIB 4&6&7", "&", 2},   {"AAA", "AA", 2},
               {"", "OL", 0},          {"ol 3", "OL", 0},   {"SUMTRIB 4", "SUMTRIB", 1}, {"x", "", 0}};
  for (const auto& c : cases) EXPECT_EQ(RoutingDescriptionReader::CountPattern(c.text, c.pattern), c.count) << c.text;
}

// Values are the first numbers after the next "=", whatever labels and punctuation stand between.
TEST(RoutingDescription, StreamReadsCodesAndValues) {
  DescriptionStream d("TG 7 (area = 12.5 km2; f= 1) OL 3: kh=2 x");
  int code = 0;
  double value = 0;
  ASSERT_TRUE(d.Skip("TG"));
  ASSERT_TRUE(d.ReadInt(code));
  EXPECT_EQ(code, 7);
  ASSERT_TRUE(d.NextValue(value));
  EXPECT_EQ(value, 12.5);
  ASSERT_TRUE(d.NextValue(value));
  EXPECT_EQ(value, 1);
  ASSERT_TRUE(d.Skip("OL"));
  ASSERT_TRUE(d.ReadInt(code));
  EXPECT_EQ(code, 3);
  ASSERT_TRUE(d.NextValue(value));
  EXPECT_EQ(value, 2);
  const std::size_t at = d.Position();
  EXPECT_FALSE(d.NextValue(value)) << "no further \"=\"";
  EXPECT_EQ(d.Position(), at);
  EXPECT_FALSE(d.Skip("SP"));

  DescriptionStream w("ZL 1 = extern in.txt 3 5 kh = x");
  std::string word;
  ASSERT_TRUE(w.NextWord(word));
  EXPECT_EQ(word, "extern");
  ASSERT_TRUE(w.ReadWord(word));
  EXPECT_EQ(word, "in.txt");
  EXPECT_TRUE(w.ReadInt(code));
  EXPECT_TRUE(w.ReadInt(code));
  EXPECT_EQ(code, 5);
  EXPECT_FALSE(w.NextValue(value)) << "no number behind the \"=\"";
  DescriptionStream big("OL 99999999999");
  big.Skip("OL");
  EXPECT_FALSE(big.ReadInt(code)) << "beyond the range of an int";
}

// A description is a TG line and the following lines with an element keyword but no "TG", joined
// without their line breaks; the first other line ends the descriptions.
TEST(RoutingDescription, ReaderJoinsTheLinesOfEachDescription) {
  LogCapture capture;
  const std::string path = (std::filesystem::temp_directory_path() / "flumo_routing_reader.txt").string();
  WriteFile(path, "TG 3 a\n OL 7 b\nSUMTRIB 5 c\nTG 5 d\nZL 1 e\n\nTG 7 never\n");
  FilePtr file(std::fopen(path.c_str(), "r"));
  RoutingDescriptionReader counter(file.get(), *capture.log);
  const RoutingDescriptionReader::Totals t = counter.CountDescriptions();
  EXPECT_EQ(t.stretches, 2);
  EXPECT_EQ(t.ol, 1);
  EXPECT_EQ(t.sumtrib, 1);
  EXPECT_EQ(t.zl, 1);

  std::rewind(file.get());
  RoutingDescriptionReader reader(file.get(), *capture.log);
  reader.Start();
  std::string text;
  ASSERT_TRUE(reader.Next(text, 1));
  EXPECT_EQ(text, "TG 3 a OL 7 bSUMTRIB 5 c");
  ASSERT_TRUE(reader.Next(text, 2));
  EXPECT_EQ(text, "TG 5 dZL 1 e");
  EXPECT_FALSE(reader.Next(text, 3));
}

struct GrammarCase {
  const char* name;
  std::string descriptions;
  int n_ol, n_sumtrib, n_amp, n_zl;
  std::vector<int> channel_code;   // of the first stretch, 0..nCh
  std::vector<int> last_list;      // tributary list of its last SUMTRIB channel (empty: none)
  std::vector<int> routing_order;  // routing-target[0]
  std::vector<int> downstream;     // routing-target[1]
};

// The description grammar as a table of descriptions and what the first stretch and the network
// hold after parsing (subbasin indices: 3 -> 1, 5 -> 2, 7 -> 3).
TEST(RoutingDescription, GrammarTable) {
  const std::vector<GrammarCase> cases = {
      {"keyword_inside_a_word",
       kTG3 + "  POOL 7" + kValues,
       1,
       0,
       0,
       0,
       {3, 7},
       {},
       {0, 3, 0, 0, 0, 0, 0},
       {0, 0, 0, 1}},
      {"three_lines",
       kTG5 + "  OL 3" + kValues + "  SUMTRIB 7" + kValues,
       1,
       1,
       0,
       0,
       {5, 3, 7},
       {0},
       {0, 1, 3, 0, 0, 0, 0},
       {0, 2, 0, 2}},
      {"ampersand_joined",
       kTG3 + "  SUMTRIB 7&5" + kValues,
       0,
       1,
       1,
       0,
       {3, 7},
       {1, 5},
       {0, 3, 2, 0, 0, 0, 0},
       {0, 0, 1, 1}},
      {"ampersand_with_blanks_joins_nothing",
       kTG3 + "  SUMTRIB 7 & 5" + kValues,
       0,
       1,
       1,
       0,
       {3, 7},
       {0},
       {0, 3, 0, 0, 0, 0, 0},
       {0, 0, 0, 1}},
      {"ampersand_ends_at_k",
       kTG3 + "  SUMTRIB 7&5kh = 2, kv = 5, Bh = 3, Bv = 20, Th = 0.5, Mh = 25, Mv = 15, "
              "I = 0.002, L = 3000, AE = 20\n",
       0,
       1,
       1,
       0,
       {3, 7},
       {1, 5},
       {0, 3, 2, 0, 0, 0, 0},
       {0, 0, 1, 1}},
      {"free_labels",
       kTG3 + "  OL 7 (k=2;kv=5 Bh=3 Bv=20 Th=0.5 Mh=25 Mv=15 I=0.002 L=3000 AE=20)\n",
       1,
       0,
       0,
       0,
       {3, 7},
       {},
       {0, 3, 0, 0, 0, 0, 0},
       {0, 0, 0, 1}},
      {"kinds_numbered_in_kind_order",
       kTG3 + "  ZL 1 = intern " + kValues.substr(2) + "  OL 7" + kValues,
       1,
       0,
       0,
       1,
       {3, 7, 1},
       {},
       {0, 3, 0, 0, 0, 0, 0},
       {0, 0, 0, 1}},
      {"inflow_constant",
       kTG3 + "  ZL 1 = constant 0.25" + kValues,
       0,
       0,
       0,
       1,
       {3, 1},
       {},
       {0, 0, 0, 0, 0, 0, 0},
       {0, 0, 0, 0}},
  };
  for (const GrammarCase& c : cases) {
    RoutingBench bench(std::string("grammar_") + c.name);
    RoutingSection s;
    s.descriptions = c.descriptions;
    ASSERT_EQ(bench.Build(s), 0) << c.name << "\n" << bench.capture.Text();
    const abflussmodellklasse& r = *bench.routing;
    const routingclass& st = *r.stretches[1];
    EXPECT_EQ(st.nOL, c.n_ol) << c.name;
    EXPECT_EQ(st.nSUMTRIB, c.n_sumtrib) << c.name;
    EXPECT_EQ(st.nAmp, c.n_amp) << c.name;
    EXPECT_EQ(st.nZL, c.n_zl) << c.name;
    EXPECT_EQ(st.channelCode, c.channel_code) << c.name;
    if (!c.last_list.empty()) {
      EXPECT_EQ(st.tributaryLists[static_cast<std::size_t>(st.nOL + st.nSUMTRIB)], c.last_list) << c.name;
    }
    EXPECT_EQ(r.RoutingTarget[0], c.routing_order) << c.name;
    EXPECT_EQ(r.RoutingTarget[1], c.downstream) << c.name;
    for (int i = 1; i <= st.ChannelCount(); ++i) {
      const ChannelGeometry& ch = st.channels[static_cast<std::size_t>(i)];
      EXPECT_DOUBLE_EQ(ch.L, 3000) << c.name << " channel " << i;
      EXPECT_DOUBLE_EQ(ch.AE, 20) << c.name << " channel " << i;
      EXPECT_DOUBLE_EQ(ch.kh, std::exp(-1.0 / 2)) << c.name << " channel " << i;
    }
    bench.routing->Release();
  }
}

// A SUMTRIB channel is titled by all its subbasins and released with them.
TEST(RoutingDescription, SummedTributariesInTitleAndRelease) {
  RoutingBench bench("sumtrib_title");
  RoutingSection s;
  s.descriptions = kTG5 + "  SUMTRIB 3&7" + kValues;
  ASSERT_EQ(bench.Build(s), 0) << bench.capture.Text();
  const routingclass& st = *bench.routing->stretches[1];
  EXPECT_TRUE(st.TableText(1).starts_with(
      "waterlevel-discharge-table for the channel of subbasins 3 and 7 to the outlet of subbasin 5\n"));
  EXPECT_DOUBLE_EQ(st.areaShare[0], 3.0 / 7);
  EXPECT_DOUBLE_EQ(st.areaShare[1], 4.0 / 7) << "the main code and its \"&\" codes";
  EXPECT_TRUE(
      ReadFile(bench.Dir() / "wq_table.001").starts_with("waterlevel-discharge-table for the channel of subbasins 3"))
      << "named by the index of the main code";
  bench.routing->Release();
  EXPECT_TRUE(bench.Logged(" free memory TG 5, OL 1 (Subb. 3, 7) Rest... ok\n")) << bench.capture.Text();

  // Without "&" codes the title still joins the list's entry 0.
  RoutingBench lone("sumtrib_lone");
  s.descriptions = kTG3 + "  SUMTRIB 7" + kValues;
  ASSERT_EQ(lone.Build(s), 0) << lone.capture.Text();
  EXPECT_TRUE(lone.routing->stretches[1]->TableText(1).starts_with(
      "waterlevel-discharge-table for the channel of subbasins 7 and 0 to the outlet of subbasin 3\n"));
  lone.routing->Release();
}

}  // namespace

}  // namespace routing_description_test
