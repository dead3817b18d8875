#include "records/server_profile.h"

#include <gtest/gtest.h>

#include "records/record_cases.h"

namespace launcher {
namespace {

using namespace testing;  // the reader-case helpers
using E = JsonReadError;

ServerProfile named(std::string name) {
  ServerProfile p;
  p.name = std::move(name);
  return p;
}

constexpr const char* kNameOnlyCompact =
    R"({"name":"Main","serverName":null,"description":null,"loader":null,)"
    R"("minecraftVersion":null,"version":null,"imageUrl":null,"requiredRoleId":null,)"
    R"("manifestUrl":null,"buildUrl":null,"onlineHost":null,"onlinePort":null,)"
    R"("online":null,"playersOnline":null,"playersMax":null})";

TEST(ServerProfile, NameAloneReadsAndWritesAllFifteenKeys) {
  ServerProfile p = read_ok<ServerProfile>(Input::Value, R"({"name":"Main","Name":"x"})");
  EXPECT_EQ(p, named("Main"));
  EXPECT_EQ(to_json_compact(p), kNameOnlyCompact);
}

TEST(ServerProfile, CamelCaseKeysAndSnakeCaseAliasesFillTheSameFields) {
  ServerProfile expected = named("Main");
  expected.server_name = "main-1";
  expected.minecraft_version = "1.20.1";
  expected.image_url = "i";
  expected.required_role_id = -1;
  expected.manifest_url = "m";
  expected.build_url = "b";
  expected.online_host = "h";
  expected.online_port = "25565";
  expected.players_online = 0;
  expected.players_max = 4294967295u;

  const char* camel =
      R"({"name":"Main","serverName":"main-1","minecraftVersion":"1.20.1","imageUrl":"i",)"
      R"("requiredRoleId":-1,"manifestUrl":"m","buildUrl":"b","onlineHost":"h",)"
      R"("onlinePort":"25565","playersOnline":0,"playersMax":4294967295})";
  const char* snake =
      R"({"name":"Main","server_name":"main-1","minecraft_version":"1.20.1","image_url":"i",)"
      R"("required_role_id":-1,"manifest_url":"m","build_url":"b","online_host":"h",)"
      R"("online_port":"25565","players_online":0,"players_max":4294967295,)"
      R"("server-name":"skipped","servername":"skipped"})";
  EXPECT_EQ(read_ok<ServerProfile>(Input::Value, camel), expected);
  ServerProfile from_snake = read_ok<ServerProfile>(Input::Value, snake);
  EXPECT_EQ(from_snake, expected);
  EXPECT_EQ(to_json_compact(from_snake).find("_"), std::string::npos);
}

TEST(ServerProfile, ArrayFormTakesThirteenToFifteenElements) {
  const char* thirteen = R"(["Main",null,"d","forge","1.20.1","v1",null,5,"m",null,"h","1",true])";
  ServerProfile p = read_ok<ServerProfile>(Input::Value, thirteen);
  EXPECT_EQ(p.name, "Main");
  EXPECT_EQ(p.required_role_id, 5);
  EXPECT_EQ(p.online, true);
  EXPECT_EQ(p.players_online, std::nullopt);
  EXPECT_EQ(p.players_max, std::nullopt);
  EXPECT_EQ(read_ok<ServerProfile>(
                Input::Value,
                R"(["Main",null,null,null,null,null,null,null,null,null,null,null,null,3,7])")
                .players_max,
            7u);
}

TEST(ServerProfile, RefusesBadFields) {
  const ErrorCase cases[] = {
      {R"({})", E::MissingField, "name"},
      {R"({"Name":"Main"})", E::MissingField, "name"},
      {R"({"name":null})", E::InvalidType},
      {R"({"name":"M","onlinePort":25565})", E::InvalidType},
      {R"({"name":"M","onlinePort":"1","online_port":null})", E::DuplicateField, "onlinePort"},
      {R"({"name":"M","serverName":"a","server_name":"b"})", E::DuplicateField, "serverName"},
      {R"({"name":"M","requiredRoleId":9223372036854775808})", E::InvalidValue},
      {R"({"name":"M","requiredRoleId":5.0})", E::InvalidType},
      {R"({"name":"M","requiredRoleId":"5"})", E::InvalidType},
      {R"({"name":"M","playersMax":4294967296})", E::InvalidValue},
      {R"({"name":"M","playersMax":-1})", E::InvalidValue},
      {R"({"name":"M","players_online":1e1})", E::InvalidType},
      {R"({"name":"M","online":"true"})", E::InvalidType},
      {R"({"name":"M","online":1})", E::InvalidType},
      {R"({"name":"M","loader":["forge"]})", E::InvalidType},
      {R"(["Main",null,null,null,null,null,null,null,null,null,null,null])", E::InvalidLength,
       "ServerProfile"},
      {R"(["Main",null,null,null,null,null,null,null,null,null,null,null,null,1,2,3])",
       E::InvalidLength},
      {R"([null,null,null,null,null,null,null,null,null,null,null,null,null])", E::InvalidType},
      {R"("Main")", E::InvalidType, "ServerProfile"},
  };
  expect_errors<ServerProfile>(Input::Value, cases);
}

TEST(ServerList, ReadsInOrderFailsWholeAndWritesAnArray) {
  auto list = read_server_list(nlohmann::json::parse(
      R"([{"name":"A"},["B",null,null,null,null,null,null,null,null,null,null,null,null]])"));
  ASSERT_TRUE(list.ok());
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[1].name, "B");

  auto bad =
      read_server_list(nlohmann::json::parse(R"([{"name":"A"},{"name":"B","onlinePort":25565}])"));
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().code(), make_error_code(E::InvalidType));
  EXPECT_FALSE(read_server_list(nlohmann::json::parse(R"([{"name":"A"},7])")).ok());

  auto empty = read_server_list(nlohmann::json::array());
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(write_server_list(*empty), "[]");
  EXPECT_EQ(write_server_list({named("Main"), named("Main")}),
            std::string("[") + kNameOnlyCompact + "," + kNameOnlyCompact + "]");
}

}  // namespace
}  // namespace launcher
