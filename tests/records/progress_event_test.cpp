#include "records/progress_event.h"

#include <gtest/gtest.h>

namespace launcher {
namespace {

TEST(ProgressEventTest, CompactFormHasAllFourKeys) {
  EXPECT_EQ(to_json_compact(new_progress_event("install", 3, "Загрузка \"мода\"\nдальше")),
            R"({"stage":"install","percent":3,"status":"Загрузка \"мода\"\nдальше","extra":null})");
  ProgressEvent event = new_progress_event("launch", 100, "Done");
  event.detail = "mods/a.jar";
  EXPECT_EQ(to_json_compact(event),
            R"({"stage":"launch","percent":100,"status":"Done","extra":"mods/a.jar"})");
  ProgressEvent bare;
  bare.stage = "auth";
  bare.percent = 255;  // kept as given, not clamped
  EXPECT_EQ(to_json_compact(bare), R"({"stage":"auth","percent":255,"status":null,"extra":null})");
}

}  // namespace
}  // namespace launcher
