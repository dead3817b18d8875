// The demo's accounts: sign-in with an optional one-time code, the player's profile,
// device registration, registration of new accounts, and the game sessions that the
// launch asks for and the demo game checks. Everything lives in memory.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace demo {

struct Account {
  std::string login;
  std::string password;
  std::optional<std::string> one_time_code;  // asked for at every sign-in when set
  std::string nickname;
  std::string email;
  std::int64_t role_id = 1;
  std::string role_name;
  std::string role_color;
  double money = 0;
  nlohmann::json donate_roles = nlohmann::json::array();
  // Filled in by the store.
  std::int64_t id = 0;
  std::string uuid;
  std::vector<std::string> devices;
};

// The two accounts every demo starts with: a plain one and one with a one-time code.
std::vector<Account> seeded_accounts();

// A service answer: status and JSON body (null: no body).
struct Reply {
  int status = 200;
  nlohmann::json body;
};

class AccountStore {
 public:
  explicit AccountStore(std::vector<Account> accounts);

  // POST {"login", "password", "totp_code"/"totpCode", "hwid"}.
  Reply sign_in(const nlohmann::json& body);
  // GET with "Authorization: Bearer <token>".
  Reply profile(std::string_view authorization);
  // POST {"hwid"} with the bearer token.
  Reply register_device(std::string_view authorization, const nlohmann::json& body);
  // POST {"nickname", "email", "password", "confirm_password"}.
  Reply sign_up(const nlohmann::json& body);
  // POST {"login", "password"}: a game session for the launch.
  Reply game_session(const nlohmann::json& body, std::string_view device);
  // POST {"accessToken", "uuid", "username"} from the game: 204 when they belong together.
  Reply validate_game_session(const nlohmann::json& body);

  std::vector<Account> accounts() const;

 private:
  Account* find_by_login(std::string_view login);
  Account* find_by_token(const std::map<std::string, std::size_t>& tokens,
                         std::string_view authorization);
  void add(Account account);

  mutable std::mutex mutex_;
  std::vector<Account> accounts_;
  std::map<std::string, std::size_t> launcher_tokens_;  // token -> account index
  std::map<std::string, std::size_t> game_tokens_;
};

}  // namespace demo
