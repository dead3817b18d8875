#include "flows/launch_flow.h"

#include <gtest/gtest.h>

namespace launcher::flows {
namespace {

using json = nlohmann::json;

TEST(LaunchFlow, HeapSizesHaveAFloorAndTheInitialOneACeiling) {
  struct Case {
    std::uint32_t ram_mb;
    std::string initial;
    std::string maximum;
  };
  const std::vector<Case> cases = {
      {0, "-Xms1024M", "-Xmx1024M"},    {512, "-Xms1024M", "-Xmx1024M"},
      {1500, "-Xms1500M", "-Xmx1500M"}, {2048, "-Xms2048M", "-Xmx2048M"},
      {4096, "-Xms2048M", "-Xmx4096M"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(launcher_jvm_options("/g/agent.jar", "http://auth.example/api", c.ram_mb),
              (std::vector<std::string>{"-javaagent:/g/agent.jar=http://auth.example/api",
                                        c.initial, c.maximum}))
        << c.ram_mb;
  }
}

TEST(LaunchFlow, VersionAndAssetIndexNamesFallBackInOrder) {
  ServerProfile profile;
  profile.name = "Survival";
  profile.minecraft_version = " 1.20.1 ";
  EXPECT_EQ(version_name_of(json{{"id", " 1.20.1-forge "}}, profile), "1.20.1-forge");
  EXPECT_EQ(version_name_of(json{{"id", "  "}}, profile), " 1.20.1 ");
  profile.minecraft_version.reset();
  EXPECT_EQ(version_name_of(json::object(), profile), "Survival");

  EXPECT_EQ(asset_index_of(json{{"assetIndex", {{"id", " 5 "}}}, {"assets", "legacy"}}, "v"), "5");
  EXPECT_EQ(asset_index_of(json{{"assetIndex", json::object()}, {"assets", " legacy "}}, "v"),
            "legacy");
  EXPECT_EQ(asset_index_of(json{{"assetIndex", {{"id", 5}}}}, "v"), "v");
}

}  // namespace
}  // namespace launcher::flows
