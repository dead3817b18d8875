#include "sync/targeting.h"

#include <gtest/gtest.h>

namespace launcher::sync {
namespace {

using nlohmann::json;

UserAccount robin() {
  UserAccount f;
  f.uuid = " 0f00-uuid ";
  f.nickname = "Robin";
  f.role_id = 2;
  f.role_name = " vip ";
  f.donate_roles =
      std::vector<json>{json::parse(R"({"id": 7, "name": "Sponsor", "title": " Gold "})"),
                        json::parse(R"({"id": "x", "roleId": 9, "name": 3, "roleName": "Elder"})"),
                        json::parse(R"({"id": 1.5})"), json("not an object")};
  return f;
}

TEST(PlayerCriteria, FromAccount) {
  EXPECT_EQ(player_criteria_from_account(std::nullopt), std::nullopt);
  const PlayerCriteria c = *player_criteria_from_account(robin());
  EXPECT_EQ(c.first_name, "0f00-uuid");
  EXPECT_EQ(c.second_name, "Robin");
  EXPECT_EQ(c.role_ids, (std::set<std::int64_t>{2, 7, 9}));
  EXPECT_EQ(c.role_names, (std::set<std::string>{"vip", "sponsor", "gold", "elder"}));

  UserAccount blank;
  blank.uuid = "  ";
  const PlayerCriteria b = *player_criteria_from_account(blank);
  EXPECT_EQ(b.first_name, std::nullopt);
  EXPECT_TRUE(b.role_ids.empty());
  EXPECT_EQ(lowercase_names(std::string("ÀB"), std::nullopt), std::vector<std::string>{"àb"});
}

TEST(PlayerTargeting, Decisions) {
  UserAccount kim_account;
  kim_account.nickname = "kim";
  const UserAccount nobody_account;  // no uuid, no nickname, no roles
  const PlayerCriteria r = *player_criteria_from_account(robin());
  const PlayerCriteria kim = *player_criteria_from_account(kim_account);
  const PlayerCriteria nobody = *player_criteria_from_account(nobody_account);

  struct Case {
    const char* entry;
    const PlayerCriteria* player;
    bool excluded;
  };
  const Case cases[] = {
      {R"({"path": "a"})", &r, false},
      {R"({"allowPlayers": [" Robin "]})", &r, false},
      {R"({"allowPlayers": [" Robin "]})", &kim, true},
      {R"({"allow_players": "0F00-UUID"})", &r, false},
      {R"({"allowPlayers": ["robin"]})", &nobody, true},
      {R"({"excludePlayers": ["robin"]})", &nobody, false},
      {R"({"excludePlayers": ["ROBIN"]})", &r, true},
      {R"({"requireRoleIds": [5]})", &nobody, true},
      {R"({"requireRoleIds": [5], "requireDonateRoleIds": 7})", &r, false},
      {R"({"require_role_ids": [5, 7]})", &r, false},
      {R"({"requireRoleIds": [5]})", &r, true},
      {R"({"excludeRoleIds": [3]})", &nobody, false},
      {R"({"excludeRoleIds": [9]})", &r, true},
      {R"({"requireRoleNames": ["VIP"]})", &r, false},
      {R"({"requireRoleNames": ["VIP"]})", &kim, true},
      {R"({"excludeRoleNames": [" gold "]})", &r, true},
      {R"({"conditions": {"allowPlayers": ["kim"]}})", &r, true},
      // With a conditions object, members written on the entry itself are ignored.
      {R"({"conditions": {}, "allowPlayers": ["kim"]})", &r, false},
      {R"({"conditions": 5, "allowPlayers": ["kim"]})", &r, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(targeting_exclusion(*c.player, json::parse(c.entry)).has_value(), c.excluded)
        << c.entry;
  }
}

}  // namespace
}  // namespace launcher::sync
