#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "component_world.h"
#include "framework/log_capture.h"
#include "snow/snow_model.h"

namespace {

class SnowComponent : public ::testing::Test {
 protected:
  std::unique_ptr<schneemodellklasse> Snow(const std::string& path) {
    int code = -1;
    auto snow = std::make_unique<schneemodellklasse>(code, capture_.log.get(), &world_.registry, 200, "snow_model",
                                                     path, &world_.store, world_.settings, 0, nullptr);
    EXPECT_EQ(code, 0);
    return snow;
  }

  LogCapture capture_;
  ComponentWorld world_;
};

TEST_F(SnowComponent, OnHandsOverItsStorageAndMethod) {
  auto on = Snow(kComponentsOn);
  EXPECT_EQ(on->GetTimeInterval(), 60);
  EXPECT_EQ(on->GetSnowMethod(), 2);
  const Matrix* storage = on->GetSnowStorage();
  ASSERT_NE(storage, nullptr);
  EXPECT_EQ(storage->LastRow(), 3);
  EXPECT_EQ(storage->LastColumn(), 4);
  EXPECT_EQ(on->ControlFile(), nullptr);

  PerTracerArray qg(1, std::vector<double>(4));
  EXPECT_FALSE(on->StateSectionDue);
  on->SetUnsatzonQg(&qg);
  EXPECT_TRUE(on->StateSectionDue) << "glacier outflow goes into Qg, so the snow section is written";
  const std::string name = "storage.ftz_0";
  on->ReadStorageSection(&name, 1);
  EXPECT_EQ(on->StorageFileName, name);
  on->ReadStorageSection(nullptr, 1);
  EXPECT_FALSE(on->StorageFileName.has_value()) << "no name while the unsaturated zone is off";

  on->RunStep(3, 4, 5, 2021);
  EXPECT_EQ(on->ActDate, (ModelDate{3, 4, 5, 2021}));
  on->Release();
  EXPECT_EQ(on->GetSnowStorage(), nullptr);
}

TEST_F(SnowComponent, OffHandsOverNothing) {
  auto off = Snow(kComponentsOff);
  EXPECT_EQ(off->GetSnowStorage(), nullptr);
  EXPECT_EQ(off->GetSnowMethod(), 0);
  auto tracers = TestTracers(1, 10);
  int code = -1;
  EXPECT_EQ(off->InitTracerGrids(code, 1, tracers.data(), &world_.registry, 200), nullptr);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(world_.store.IndexOf("concstor_tracer_1_snow_model"), 0);
  off->RunStep(3, 4, 5, 2021);
  EXPECT_EQ(off->ActDate, ModelDate{});

  EXPECT_EQ(CodeThrown([&] { Snow(kNoComponentSections); }), 17);
}

}  // namespace
