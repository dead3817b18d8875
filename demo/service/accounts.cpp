#include "accounts.h"

#include <algorithm>
#include <cctype>

#include "digest.h"

namespace demo {

namespace {

Reply refusal(int status, std::string_view code, std::string_view message) {
  return {status, {{"detail", {{"code", code}, {"message", message}}}}};
}

std::optional<std::string> text(const nlohmann::json& body, std::string_view key) {
  if (!body.is_object()) return std::nullopt;
  auto found = body.find(key);
  if (found == body.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

bool same_ascii_word(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::string bearer_token(std::string_view authorization) {
  constexpr std::string_view kPrefix = "Bearer ";
  if (!authorization.starts_with(kPrefix)) return {};
  return std::string(authorization.substr(kPrefix.size()));
}

bool valid_nickname(std::string_view name) {
  return name.size() >= 3 && name.size() <= 16 && std::all_of(name.begin(), name.end(), [](char c) {
           return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
         });
}

bool valid_email(std::string_view email) {
  const auto at = email.find('@');
  return email.size() <= 254 && at != std::string_view::npos && at > 0 &&
         email.find('.', at) != std::string_view::npos && email.back() != '.' &&
         email.find_first_of(" \t\r\n") == std::string_view::npos;
}

constexpr std::string_view kBadCredentials = "Неверный логин или пароль";
constexpr std::string_view kBadSession = "Сессия недействительна, войдите заново";

}  // namespace

std::vector<Account> seeded_accounts() {
  Account demo;
  demo.login = "demo";
  demo.password = "demo12345";
  demo.nickname = "DemoPlayer";
  demo.email = "demo@demo.plovark.local";
  demo.role_id = 2;
  demo.role_name = "Игрок";
  demo.role_color = "#5b8def";
  demo.money = 150.5;
  demo.donate_roles = {{{"id", 7}, {"name", "VIP"}, {"color", "#f5b400"}}};

  Account guard;
  guard.login = "guard";
  guard.password = "guard12345";
  guard.one_time_code = "424242";
  guard.nickname = "GuardPlayer";
  guard.email = "guard@demo.plovark.local";
  guard.role_id = 3;
  guard.role_name = "Модератор";
  guard.role_color = "#e05d44";
  guard.money = 0;
  return {demo, guard};
}

AccountStore::AccountStore(std::vector<Account> accounts) {
  for (Account& account : accounts) add(std::move(account));
}

void AccountStore::add(Account account) {
  account.id = static_cast<std::int64_t>(accounts_.size()) + 1;
  // The same player keeps the same id from one demo run to the next.
  account.uuid = sha256_hex("plovark-demo-player:" + account.nickname).substr(0, 32);
  accounts_.push_back(std::move(account));
}

Account* AccountStore::find_by_login(std::string_view login) {
  for (Account& account : accounts_)
    if (same_ascii_word(account.login, login) || same_ascii_word(account.email, login))
      return &account;
  return nullptr;
}

Account* AccountStore::find_by_token(const std::map<std::string, std::size_t>& tokens,
                                     std::string_view authorization) {
  auto found = tokens.find(bearer_token(authorization));
  return found == tokens.end() ? nullptr : &accounts_[found->second];
}

Reply AccountStore::sign_in(const nlohmann::json& body) {
  auto login = text(body, "login");
  auto password = text(body, "password");
  if (!login || !password) return refusal(400, "bad_request", "Нужны логин и пароль");
  std::lock_guard lock(mutex_);
  Account* account = find_by_login(*login);
  if (account == nullptr || account->password != *password)
    return refusal(401, "invalid_credentials", kBadCredentials);
  if (account->one_time_code) {
    auto code = text(body, "totp_code");
    if (!code || code->empty()) code = text(body, "totpCode");
    if (!code || code->empty())
      return refusal(401, "totp_required", "Нужен одноразовый код из приложения-аутентификатора");
    if (*code != *account->one_time_code)
      return refusal(401, "totp_invalid", "Неверный одноразовый код");
  }
  if (auto hwid = text(body, "hwid"); hwid && !hwid->empty()) account->devices.push_back(*hwid);
  const std::string token = random_hex(24);
  launcher_tokens_[token] = static_cast<std::size_t>(account - accounts_.data());
  return {200,
          {{"access_token", token},
           {"refresh_token", random_hex(24)},
           {"token_type", "Bearer"},
           {"expires_in", 86400}}};
}

Reply AccountStore::profile(std::string_view authorization) {
  std::lock_guard lock(mutex_);
  const Account* account = find_by_token(launcher_tokens_, authorization);
  if (account == nullptr) return refusal(401, "invalid_token", kBadSession);
  return {200,
          {{"user",
            {{"id", account->id},
             {"uuid", account->uuid},
             {"nickname", account->nickname},
             {"email", account->email},
             {"roleId", account->role_id},
             {"roleName", account->role_name},
             {"roleColor", account->role_color},
             {"money", account->money},
             {"donateRoles", account->donate_roles}}}}};
}

Reply AccountStore::register_device(std::string_view authorization, const nlohmann::json& body) {
  auto hwid = text(body, "hwid");
  std::lock_guard lock(mutex_);
  Account* account = find_by_token(launcher_tokens_, authorization);
  if (account == nullptr) return refusal(401, "invalid_token", kBadSession);
  if (!hwid || hwid->empty()) return refusal(400, "bad_request", "Нет идентификатора устройства");
  if (std::find(account->devices.begin(), account->devices.end(), *hwid) == account->devices.end())
    account->devices.push_back(*hwid);
  return {200, {{"registered", true}}};
}

Reply AccountStore::sign_up(const nlohmann::json& body) {
  const std::string nickname = text(body, "nickname").value_or("");
  const std::string email = text(body, "email").value_or("");
  const std::string password = text(body, "password").value_or("");
  const std::string confirm = text(body, "confirm_password").value_or("");
  nlohmann::json errors = nlohmann::json::object();
  if (!valid_nickname(nickname))
    errors["nickname"] = {"Имя игрока: от 3 до 16 латинских букв, цифр или знаков _"};
  if (!valid_email(email)) errors["email"] = {"Неверный адрес почты"};
  if (password.size() < 8) errors["password"] = {"Пароль должен быть не короче 8 символов"};
  if (confirm != password) errors["confirm_password"] = {"Пароли не совпадают"};
  if (!errors.empty()) return {422, {{"errors", errors}}};

  std::lock_guard lock(mutex_);
  for (const Account& account : accounts_) {
    if (same_ascii_word(account.nickname, nickname) || same_ascii_word(account.login, nickname))
      return refusal(409, "nickname_taken", "Это имя игрока уже занято");
    if (same_ascii_word(account.email, email))
      return refusal(409, "email_taken", "Эта почта уже зарегистрирована");
  }
  Account account;
  account.login = nickname;
  account.password = password;
  account.nickname = nickname;
  account.email = email;
  account.role_id = 1;
  account.role_name = "Новичок";
  account.role_color = "#9e9e9e";
  add(std::move(account));
  return {201, {{"id", accounts_.back().id}, {"nickname", nickname}}};
}

Reply AccountStore::game_session(const nlohmann::json& body, std::string_view device) {
  auto login = text(body, "login");
  auto password = text(body, "password");
  std::lock_guard lock(mutex_);
  Account* account = login ? find_by_login(*login) : nullptr;
  if (account == nullptr || !password || account->password != *password)
    return refusal(401, "invalid_credentials", kBadCredentials);
  if (!device.empty() &&
      std::find(account->devices.begin(), account->devices.end(), device) == account->devices.end())
    account->devices.emplace_back(device);
  const std::string token = random_hex(24);
  game_tokens_[token] = static_cast<std::size_t>(account - accounts_.data());
  return {200,
          {{"name", account->nickname},
           {"uuid", account->uuid},
           {"accessToken", token},
           {"clientId", "plovark-demo"},
           {"xuid", "0"},
           {"expiresIn", 86400}}};
}

Reply AccountStore::validate_game_session(const nlohmann::json& body) {
  auto token = text(body, "accessToken");
  auto uuid = text(body, "uuid");
  auto name = text(body, "username");
  std::lock_guard lock(mutex_);
  auto found = token ? game_tokens_.find(*token) : game_tokens_.end();
  if (found != game_tokens_.end()) {
    const Account& account = accounts_[found->second];
    if (uuid == account.uuid && name == account.nickname) return {204, nullptr};
  }
  return {403,
          {{"error", "ForbiddenOperationException"},
           {"errorMessage", "Токен игры недействителен или выдан другому игроку"}}};
}

std::vector<Account> AccountStore::accounts() const {
  std::lock_guard lock(mutex_);
  return accounts_;
}

}  // namespace demo
