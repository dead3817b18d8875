#include "flows/launch_flow.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <utility>

#include "core/text.h"
#include "flows/aux_jar.h"
#include "flows/flow_support.h"
#include "flows/game_followers.h"
#include "flows/java_runtime.h"
#include "game/class_path.h"
#include "game/game_process.h"
#include "game/java_discovery.h"
#include "game/launch_arguments.h"
#include "game/launch_placeholders.h"
#include "game/natives.h"
#include "game/safe_path.h"
#include "game/version_document.h"
#include "game/version_folders.h"
#include "platform/host.h"
#include "shell/log.h"
#include "shell/progress.h"
#include "sync/instance_lock.h"

namespace launcher::flows {

namespace fs = std::filesystem;

namespace {

void progress(const desktop::AppHandle& app, std::uint8_t percent, std::string message) {
  shell::emit_progress(app, new_progress_event(kLaunchStage, percent, std::move(message)));
}

// The member's text, trimmed; empty when it is absent or no text.
std::string trimmed_member(const nlohmann::json& object, std::string_view key) {
  if (!object.is_object()) return {};
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return {};
  return trim_copy(it->get_ref<const std::string&>());
}

// Empties and refills the natives folder when the natives jars changed since last time.
Status refresh_natives(const desktop::AppHandle& app, const fs::path& version_dir,
                       const fs::path& natives_dir, const nlohmann::json& document,
                       const platform::HostFacts& host) {
  LAUNCHER_TRY_ASSIGN(
      std::vector<game::NativesJar> natives,
      game::list_document_natives(version_dir / game::kLibrariesFolder, document, host));
  const std::vector<fs::path> jars = game::jar_paths(natives);
  LAUNCHER_TRY_ASSIGN(bool stale, game::stamp_is_stale(natives_dir, jars));
  if (stale) {
    LAUNCHER_TRY(game::remove_path_if_exists(natives_dir));
    LAUNCHER_TRY(create_folder(natives_dir, "Не удалось создать папку нативных библиотек"));
  } else {
    shell::log_line("Нативные библиотеки не изменились: " + path_display(natives_dir));
  }
  progress(app, 60, "Распаковка нативных библиотек");
  if (stale) {
    for (const game::NativesJar& jar : natives)
      LAUNCHER_TRY(game::extract_natives(jar.path, natives_dir, jar.exclude));
    LAUNCHER_TRY(game::write_file_set_stamp(natives_dir, jars));
    shell::log_line("Распаковано архивов нативных библиотек: " + std::to_string(jars.size()));
  }
  progress(app, 76, "Сборка параметров запуска");
  return {};
}

// Once per launch: what the game gets unfilled, so that a new loader's names show up.
void log_unknown_placeholders(const game::UnknownPlaceholders& unknown) {
  if (unknown.empty()) return;
  std::string names;
  for (const std::string& name : unknown) names += (names.empty() ? "${" : ", ${") + name + "}";
  shell::log_line("Неизвестные подстановки в аргументах запуска оставлены как есть: " + names);
}

std::int64_t unix_seconds_now() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  return std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::seconds>(since).count());
}

}  // namespace

std::vector<std::string> launcher_jvm_options(std::string_view agent_jar,
                                              std::string_view agent_argument,
                                              std::uint32_t ram_mb) {
  const std::uint32_t max_heap = std::max(ram_mb, kMinHeapMb);
  const std::uint32_t initial_heap = std::min(max_heap, kMaxInitialHeapMb);
  return {"-javaagent:" + std::string(agent_jar) + "=" + std::string(agent_argument),
          "-Xms" + std::to_string(initial_heap) + "M", "-Xmx" + std::to_string(max_heap) + "M"};
}

std::string version_name_of(const nlohmann::json& document, const ServerProfile& profile) {
  if (std::string id = trimmed_member(document, "id"); !id.empty()) return id;
  if (profile.minecraft_version) return *profile.minecraft_version;
  return profile.name;
}

std::string asset_index_of(const nlohmann::json& document, std::string_view version_name) {
  if (document.is_object()) {
    auto index = document.find("assetIndex");
    if (index != document.end() && index->is_object() && !index->empty()) {
      if (std::string id = trimmed_member(*index, "id"); !id.empty()) return id;
    }
  }
  if (std::string assets = trimmed_member(document, "assets"); !assets.empty()) return assets;
  return std::string(version_name);
}

Status launch_flow(const nlohmann::json& session, const platform::HttpClient& client,
                   const desktop::AppHandle& app, const LaunchRequest& request,
                   std::string_view agent_argument) {
  const ServerProfile& profile = request.profile;
  const Settings& settings = request.settings;
  const platform::HostFacts host = platform::current_host();

  shell::log_line("Запуск профиля " + profile.name + ", папка игры " + settings.game_directory);
  progress(app, 22, "Подготовка к запуску");

  LAUNCHER_TRY_ASSIGN(game::LaunchPlaceholders values,
                      game::launch_placeholders(session, {request.session.login, request.login}));

  const fs::path game_dir = game::utf8_path(settings.game_directory);
  const game::ProfileFields fields = profile_fields(profile);
  const fs::path version_dir = game::version_dir_in_root(game_dir, fields);
  const fs::path instance_dir = game::version_dir_in_alt_root(game_dir, fields);

  auto not_installed = [&]() -> Error {
    // A first install under way has not written the document yet.
    if (std::optional<Error> installing = sync::install_in_progress(version_dir))
      return std::move(*installing);
    return Error("Игра не установлена: в " + path_display(version_dir) +
                 " нет документа версии. Сначала установите сборку");
  };
  if (!game::list_installed_versions(version_dir, fields)) return not_installed();
  // The preparation reads and refreshes the instance's files: never while an install
  // writes them, and one launch at a time, in this process or another.
  sync::LockWait wait;
  wait.waiting = [&app](const std::string& message) { progress(app, 22, message); };
  LAUNCHER_TRY_ASSIGN(
      sync::InstanceLock lock,
      sync::lock_instance_folders({version_dir, instance_dir}, sync::InstanceUse::Launch, wait));
  std::optional<fs::path> document_path = game::list_installed_versions(version_dir, fields);
  if (!document_path) return not_installed();
  // The jar is needed after Java, which may take long to download: a source it could
  // never accept fails the launch first.
  LAUNCHER_TRY(check_aux_jar_sources(game_dir));
  shell::log_line("Документ версии: " + path_display(*document_path));
  progress(app, 34, "Чтение версии игры");

  std::optional<nlohmann::json> document = game::load_version_json(*document_path, version_dir, 0);
  if (!document) {
    return Error("Не удалось прочитать документ версии " + path_display(*document_path));
  }
  const std::string main_class = trimmed_member(*document, "mainClass");
  if (main_class.empty()) {
    return Error("В документе версии " + path_display(*document_path) + " не указан mainClass");
  }
  const std::string version_name = version_name_of(*document, profile);

  LAUNCHER_TRY_ASSIGN(std::string java,
                      resolve_java_runtime(game_dir, version_name, settings.java_path, client,
                                           settings.java_console_on_launch,
                                           [&app](const std::string& m) { progress(app, 34, m); }));
  shell::log_line("Java: " + java + ", версия " + debug_form(game::probe_java_version(java)));
  const std::string asset_index = asset_index_of(*document, version_name);

  LAUNCHER_TRY(create_folder(instance_dir, "Не удалось создать папку экземпляра игры"));
  LAUNCHER_TRY(create_folder(instance_dir / kInstanceModsFolder,
                             "Не удалось создать папку экземпляра игры"));

  progress(app, 48, "Проверка вспомогательного модуля");
  LAUNCHER_TRY_ASSIGN(
      fs::path agent_jar,
      ensure_aux_jar(game_dir, client, [&app](const std::string& m) { progress(app, 48, m); }));

  const fs::path natives_dir = version_dir / kNativesFolder;
  LAUNCHER_TRY(refresh_natives(app, version_dir, natives_dir, *document, host));

  LAUNCHER_TRY_ASSIGN(std::vector<std::string> class_path,
                      game::build_class_path(version_dir, *document_path, *document, host));
  if (class_path.empty()) return Error("Пустой путь классов для версии " + version_name);
  shell::log_line("Записей в пути классов: " + std::to_string(class_path.size()));

  const game::LaunchLocations locations{
      version_name, instance_dir, version_dir / kAssetsFolder,         asset_index,
      natives_dir,  class_path,   version_dir / game::kLibrariesFolder};
  const game::PlaceholderMap placeholders = game::build_placeholder_map(values, locations, host);
  const nlohmann::json features = game::launch_features();

  game::UnknownPlaceholders unknown;
  std::vector<std::string> args =
      launcher_jvm_options(path_display(agent_jar), agent_argument, settings.ram_mb);
  for (std::string& arg : game::jvm_arguments(*document, placeholders, features, host, &unknown))
    args.push_back(std::move(arg));
  if (auto logging = game::logging_argument(*document, version_dir, &unknown))
    args.push_back(std::move(*logging));
  args.push_back(main_class);
  for (std::string& arg :
       game::game_arguments(*document, placeholders, features, values, host, &unknown))
    args.push_back(std::move(arg));
  log_unknown_placeholders(unknown);

  progress(app, 92, "Запуск игры");
  // The arguments carry the access token: only their number is logged.
  shell::log_line("Запуск игры в " + path_display(instance_dir) + ": " + main_class + ", " +
                  std::to_string(args.size()) + " аргументов");
  platform::SpawnOptions options;
  options.program = java;
  options.args = std::move(args);
  options.working_dir = instance_dir;
  options.pipe_stdout = true;
  options.pipe_stderr = true;
  Result<std::shared_ptr<game::GameProcess>> started = game::GameProcess::start(options);
  if (!started.ok()) {
    return Error::wrap("Не удалось запустить игру (" + java + ")", std::move(started).error());
  }
  std::shared_ptr<game::GameProcess> process = std::move(started).value();

  update_presence_for_game(app, values.player_name, trim_unicode(profile.name), unix_seconds_now());
  shell::set_game_running(app, true);
  const bool hide = settings.hide_launcher_while_in_game;
  if (hide) hide_main_window(app);
  LAUNCHER_TRY(follow_game(app, std::move(process), values.player_name, hide, values.access_token));

  progress(app, 100, "Игра запущена");
  return {};
}

}  // namespace launcher::flows
