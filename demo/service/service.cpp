#include "service.h"

#include <unistd.h>

#include <array>
#include <chrono>

#include "account/content.h"
#include "flows/aux_jar.h"
#include "flows/java_runtime.h"
#include "game/java_discovery.h"
#include "shell/endpoints.h"

namespace demo {

using nlohmann::json;

namespace {

constexpr const char* kJsonType = "application/json; charset=utf-8";

void send(httplib::Response& res, const Reply& reply) {
  res.status = reply.status;
  if (!reply.body.is_null()) res.set_content(reply.body.dump(), kJsonType);
}

void send_json(httplib::Response& res, const json& body, int status = 200) {
  send(res, Reply{status, body});
}

template <typename Handler>
httplib::Server::Handler with_json_body(Handler handler) {
  return [handler](const httplib::Request& req, httplib::Response& res) {
    json body = json::parse(req.body, nullptr, false);
    if (body.is_discarded()) {
      send_json(res, {{"detail", {{"code", "bad_request"}, {"message", "Тело запроса не JSON"}}}},
                400);
      return;
    }
    handler(req, res, body);
  };
}

// Streams a catalog file without copying it per request.
void send_file(httplib::Response& res, const ServedFile& file) {
  std::shared_ptr<const std::string> bytes = file.bytes;
  res.set_content_provider(
      bytes->size(), file.content_type,
      [bytes](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
        return sink.write(bytes->data() + offset, length);
      });
}

}  // namespace

DemoService::DemoService() : accounts_(seeded_accounts()) {
  // The defaults (5 requests per connection, a small pool) throttle parallel downloads.
  http_.set_keep_alive_max_count(1000);
  http_.new_task_queue = [] { return new httplib::ThreadPool(32); };
  http_.set_payload_max_length(64 * 1024);
}

DemoService::~DemoService() {
  stop();
}

launcher::Result<std::unique_ptr<DemoService>> DemoService::start(const ServiceOptions& options) {
  std::unique_ptr<DemoService> service(new DemoService());
  if (options.port > 0) {
    if (!service->http_.bind_to_port("127.0.0.1", options.port))
      return launcher::Error("Порт 127.0.0.1:" + std::to_string(options.port) + " занят");
    service->port_ = options.port;
  } else {
    service->port_ = service->http_.bind_to_any_port("127.0.0.1");
    if (service->port_ <= 0) return launcher::Error("Не удалось занять порт на 127.0.0.1");
  }
  service->url_ = "http://127.0.0.1:" + std::to_string(service->port_);
  LAUNCHER_TRY_ASSIGN(service->catalog_,
                      Catalog::build(options.artifacts, options.data, service->url_));
  service->add_routes();
  DemoService* self = service.get();
  service->thread_ = std::thread([self] { self->http_.listen_after_bind(); });
  while (!service->http_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return service;
}

void DemoService::stop() {
  if (thread_.joinable()) {
    http_.stop();
    thread_.join();
  }
}

void DemoService::count(const std::string& path, bool download) {
  std::lock_guard lock(counts_mutex_);
  ++requests_[path];
  if (download) ++downloads_;
}

int DemoService::downloads() const {
  std::lock_guard lock(counts_mutex_);
  return downloads_;
}

bool DemoService::next_release() {
  std::size_t current = release_.load();
  while (current + 1 < catalog_.release_count())
    if (release_.compare_exchange_weak(current, current + 1)) return true;
  return false;
}

namespace {

// The account service's addresses below the service's own, by launcher variable.
struct Endpoint {
  std::string_view variable;
  std::string_view path;
};
constexpr std::array<Endpoint, 8> kEndpoints{{
    {launcher::shell::kLoginUrlVariable, "/api/v1/launcher/auth/login"},
    {launcher::shell::kRegisterUrlVariable, "/api/v1/signup"},
    {launcher::shell::kMeUrlVariable, "/api/v1/launcher/auth/me"},
    {launcher::shell::kDeviceUrlVariable, "/api/v1/launcher/hwid"},
    {launcher::shell::kPlatformSigninUrlVariable, "/api/v1/launcher/auth/game-signin"},
    {launcher::shell::kNewsUrlVariable, "/api/v1/news/listing"},
    {launcher::shell::kServersUrlVariable, "/api/v1/launcher/servers/list"},
    {launcher::shell::kAssembliesUrlVariable, "/api/v1/launcher/assembly/list"},
}};

}  // namespace

std::vector<std::string> endpoint_variables() {
  std::vector<std::string> names;
  for (const Endpoint& endpoint : kEndpoints) names.emplace_back(endpoint.variable);
  names.emplace_back(launcher::shell::kAgentUrlVariable);
  return names;
}

EnvVariables DemoService::launcher_variables() const {
  using namespace launcher;
  EnvVariables variables;
  for (const Endpoint& endpoint : kEndpoints)
    variables.emplace_back(endpoint.variable, url_ + std::string(endpoint.path));
  const LauncherDownloads& downloads = catalog_.downloads();
  variables.insert(variables.end(),
                   {
                       {std::string(shell::kAgentUrlVariable), downloads.agent_argument},
                       {std::string(account::kStatusServiceUrlVariable),
                        url_ + "/api/v1/launcher/servers/status"},
                       {std::string(flows::kAuxJarUrlVariable), downloads.aux_jar.url},
                       {std::string(flows::kAuxJarSha256Variable), downloads.aux_jar.sha256},
                       {game::kModernRuntimeUrlVariable, downloads.runtime_modern.url},
                       {flows::kModernRuntimeDigestVariable, downloads.runtime_modern.sha256},
                       {game::kLegacyRuntimeUrlVariable, downloads.runtime_legacy.url},
                       {flows::kLegacyRuntimeDigestVariable, downloads.runtime_legacy.sha256},
                   });
  return variables;
}

json DemoService::info() const {
  json accounts = json::array();
  for (const Account& account : accounts_.accounts()) {
    json entry = {{"login", account.login},
                  {"password", account.password},
                  {"nickname", account.nickname},
                  {"roleName", account.role_name}};
    if (account.one_time_code) entry["oneTimeCode"] = *account.one_time_code;
    accounts.push_back(std::move(entry));
  }
  json servers = json::array();
  for (const DemoServer& server : catalog_.servers()) {
    servers.push_back({{"name", server.profile["name"]},
                       {"serverName", server.key},
                       {"shape", server.shape},
                       {"online", server.status["online"]}});
  }
  return {{"url", url_},
          {"port", port_},
          {"pid", ::getpid()},
          {"release", release_.load() + 1},
          {"releases", catalog_.release_count()},
          {"accounts", std::move(accounts)},
          {"servers", std::move(servers)}};
}

void DemoService::add_routes() {
  const std::string api = "/api/v1";
  http_.Post(api + "/launcher/auth/login",
             with_json_body([this](const httplib::Request&, httplib::Response& res,
                                   const json& body) { send(res, accounts_.sign_in(body)); }));
  http_.Post(api + "/signup",
             with_json_body([this](const httplib::Request&, httplib::Response& res,
                                   const json& body) { send(res, accounts_.sign_up(body)); }));
  http_.Get(api + "/launcher/auth/me", [this](const httplib::Request& req, httplib::Response& res) {
    send(res, accounts_.profile(req.get_header_value("Authorization")));
  });
  http_.Post(
      api + "/launcher/hwid",
      with_json_body([this](const httplib::Request& req, httplib::Response& res, const json& body) {
        send(res, accounts_.register_device(req.get_header_value("Authorization"), body));
      }));
  http_.Post(
      api + "/launcher/auth/game-signin",
      with_json_body([this](const httplib::Request& req, httplib::Response& res, const json& body) {
        send(res, accounts_.game_session(body, req.get_header_value("X-Device-Id")));
      }));
  http_.Get(api + "/news/listing", [this](const httplib::Request&, httplib::Response& res) {
    send_json(res, catalog_.news());
  });
  http_.Get(api + "/launcher/servers/list",
            [this](const httplib::Request&, httplib::Response& res) {
              send_json(res, catalog_.server_list(release_.load()));
            });
  http_.Get(api + "/launcher/servers/status", [this](const httplib::Request& req,
                                                     httplib::Response& res) {
    send_json(res, catalog_.status(req.get_param_value("host"), req.get_param_value("port")));
  });
  http_.Get(api + "/launcher/assembly/list",
            [this](const httplib::Request&, httplib::Response& res) {
              send_json(res, {{"items", catalog_.assemblies()}});
            });
  // The sign-in service that the agent is pointed at.
  http_.Get(api + "/yggdrasil", [](const httplib::Request&, httplib::Response& res) {
    send_json(res, {{"meta",
                     {{"serverName", "Plovark demo"},
                      {"implementationName", "plovark-demo-service"},
                      {"implementationVersion", "1.0"}}},
                    {"skinDomains", json::array({"127.0.0.1"})}});
  });
  http_.Post(
      api + "/yggdrasil/authserver/validate",
      with_json_body([this](const httplib::Request&, httplib::Response& res, const json& body) {
        send(res, accounts_.validate_game_session(body));
      }));

  http_.Get(R"(/servers/([^/]+)/(manifest\.json|build/build\.json))",
            [this](const httplib::Request& req, httplib::Response& res) {
              const DemoServer* server = catalog_.server(req.matches[1].str());
              if (server == nullptr) {
                send_json(res, {{"detail", "Нет такого сервера"}}, 404);
                return;
              }
              count(req.path, false);
              const auto& documents =
                  req.matches[2] == "manifest.json" ? server->manifests : server->builds;
              send_json(res, documents[std::min(release_.load(), documents.size() - 1)]);
            });

  http_.Get("/demo/info",
            [this](const httplib::Request&, httplib::Response& res) { send_json(res, info()); });
  http_.Get("/demo/stats", [this](const httplib::Request&, httplib::Response& res) {
    std::lock_guard lock(counts_mutex_);
    send_json(res, {{"downloads", downloads_}, {"requests", requests_}});
  });
  http_.Post("/demo/next-release", [this](const httplib::Request&, httplib::Response& res) {
    const bool moved = next_release();
    send_json(res, {{"release", release_.load() + 1}, {"changed", moved}});
  });

  http_.Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
    const ServedFile* file = catalog_.file(req.path);
    if (file == nullptr) {
      send_json(res, {{"detail", "Не найдено: " + req.path}}, 404);
      return;
    }
    count(req.path, !file->document);
    send_file(res, *file);
  });
}

}  // namespace demo
