#include <gtest/gtest.h>

#include "e2e_support.h"

TEST(ProgramEntryEndToEnd, NoArgumentsPrintsUsageAndExitsWith2) {
  const auto dir = FreshDir("no_args");
  const FlumoRun r = RunFlumo(dir, "");
  EXPECT_EQ(r.exit_status, 2);
  EXPECT_NE(r.console.find("usage: flumovz"), std::string::npos);
  EXPECT_NE(r.console.find("Exception 2 caught at top level!"), std::string::npos);
  EXPECT_NE(r.console.find("Program aborted with exit code 2"), std::string::npos);
  const std::string xml = r.File("Flumo_Diag.xml");
  EXPECT_NE(xml.find("<line level=\"0\" description= \"Program aborted with exit code 2\"/>"), std::string::npos);
  EXPECT_NE(xml.find("</Diag>\n"), std::string::npos);
}
