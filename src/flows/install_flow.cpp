#include "flows/install_flow.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <filesystem>
#include <memory>
#include <set>
#include <system_error>
#include <vector>

#include "account/assembly_list.h"
#include "core/text.h"
#include "flows/aux_jar.h"
#include "flows/download_stage.h"
#include "flows/flow_support.h"
#include "flows/json_fetch.h"
#include "game/library_downloads.h"
#include "game/version_document.h"
#include "game/version_folders.h"
#include "platform/host.h"
#include "records/profile_lists.h"
#include "shell/log.h"
#include "shell/progress.h"
#include "sync/groups.h"
#include "sync/instance_lock.h"
#include "sync/optional_mods.h"
#include "sync/plan.h"
#include "sync/removal.h"
#include "sync/sync_state.h"
#include "sync/targeting.h"

namespace launcher::flows {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr std::string_view kDownloadLabel = "Загрузка файлов";

void log_sink(const std::string& line) {
  shell::log_line(line);
}

std::string debug_text(const std::optional<std::string>& text) {
  return text ? "\"" + *text + "\"" : std::string("нет");
}

// The file list of a document's sync section, taken out of it (the document is not read
// again); a missing or non-array list is empty.
std::vector<json> take_file_list(json& section) {
  const auto list = section.find(kFileListKey);
  if (list == section.end() || !list->is_array()) return {};
  return std::move(list->get_ref<json::array_t&>());
}

class InstallRun {
 public:
  InstallRun(const std::string& game_directory, const std::optional<UserAccount>& account,
             std::shared_ptr<const platform::HttpClient> client,
             const shell::ServiceEndpoints& endpoints, const desktop::AppHandle& app,
             const ServerProfile& profile, const StepLimits& limits)
      : game_directory_(game_directory),
        account_(account),
        client_(std::move(client)),
        endpoints_(endpoints),
        app_(app),
        profile_(profile),
        fields_(profile_fields(profile)),
        limits_(limits),
        host_(platform::current_host()) {}

  void release_folders() { lock_.reset(); }

  Result<ProgressEvent> run() {
    log_start();
    criteria_ = sync::player_criteria_from_account(account_);
    progress(3, "Подготовка к установке");
    LAUNCHER_TRY(take_manifest_url());
    // The jar comes last; a source it could never accept fails the run before it starts.
    LAUNCHER_TRY(check_aux_jar_sources(fs::path(game_directory_)));
    LAUNCHER_TRY(prepare_folders());
    load_previous_state();
    LAUNCHER_TRY(read_manifest());
    LAUNCHER_TRY(add_version_libraries());
    progress(16, "Файлов в манифесте: " + std::to_string(entries_.size()));
    LAUNCHER_TRY(plan_manifest_files());
    LAUNCHER_TRY(plan_build_files());
    LAUNCHER_TRY(plan_optional_mods());
    LAUNCHER_TRY(order_planned_files());
    LAUNCHER_TRY(clear_planned_paths());
    LAUNCHER_TRY(download_files());
    progress(95, "Удаление устаревших файлов");
    LAUNCHER_TRY(remove_stale_files());
    LAUNCHER_TRY(save_new_state());
    progress(97, "Проверка вспомогательного модуля");
    LAUNCHER_TRY(make_aux_jar_present());
    return finish();
  }

 private:
  void progress(std::uint8_t percent, std::string message) {
    shell::emit_progress(app_, new_progress_event(kInstallStage, percent, std::move(message)));
  }

  void log_start() {
    shell::log_line("Установка сервера " + profile_.name + ": манифест " +
                    debug_text(profile_.manifest_url) + ", папка игры " + game_directory_);
  }

  Status take_manifest_url() {
    manifest_url_ = trim_copy(profile_.manifest_url.value_or(""));
    if (manifest_url_.empty())
      return Error("У сервера " + profile_.name + " не указан адрес манифеста");
    return {};
  }

  // The folders, claimed for this install before anything is written into them.
  Status prepare_folders() {
    root_ = fs::path(game_directory_);
    version_dir_ = game::version_dir_in_root(root_, fields_);
    instance_dir_ = game::version_dir_in_alt_root(root_, fields_);
    state_path_ = sync::sync_state_path(version_dir_);
    sync::LockWait wait;
    wait.waiting = [this](const std::string& message) { progress(3, message); };
    LAUNCHER_TRY_ASSIGN(sync::InstanceLock lock,
                        sync::lock_instance_folders({version_dir_, instance_dir_},
                                                    sync::InstanceUse::Install, wait));
    lock_.emplace(std::move(lock));
    LAUNCHER_TRY(create_folder(version_dir_, "Не удалось создать папку версии"));
    LAUNCHER_TRY(create_folder(instance_dir_, "Не удалось создать папку игры сервера"));
    return {};
  }

  void load_previous_state() {
    previous_ = sync::load_sync_state(state_path_, log_sink);
    // Only the selection is read from the state itself later; its records move to the index.
    index_ = sync::index_sync_state(std::move(previous_.files));
    started_ = std::chrono::steady_clock::now();
  }

  // The manifest's group "base-assembly" and its file entries suitable for this computer.
  Status read_manifest() {
    shell::log_line("Загрузка манифеста: " + manifest_url_);
    LAUNCHER_TRY_ASSIGN(json manifest, fetch_json_with_retry(*client_, manifest_url_));
    manifest_version_ = document_version(manifest);
    shell::log_line("Манифест " + manifest_url_ + ": версия " + debug_text(manifest_version_));

    const auto section = manifest.find(kFilesSectionKey);
    if (section == manifest.end() || !section->is_object())
      return Error("В манифесте " + manifest_url_ + " нет раздела файлов");
    LAUNCHER_TRY_ASSIGN(sync::NamedGroup group,
                        named_group(*section, sync::kBaseAssemblyGroup, sync::Scope::Assembly));
    groups_.push_back(std::move(group));

    std::vector<json> listed = take_file_list(*section);
    const std::size_t listed_count = listed.size();
    entries_ = game::drop_unfit_natives(std::move(listed), host_);
    shell::log_line("Файлов в манифесте: " + std::to_string(listed_count) +
                    ", подходящих для этого компьютера: " + std::to_string(entries_.size()));
    if (entries_.empty())
      return Error("Манифест " + manifest_url_ + " не содержит файлов для этого компьютера");
    return {};
  }

  Result<sync::NamedGroup> named_group(const json& section, std::string_view name,
                                       sync::Scope scope) {
    const sync::GroupSettings settings = sync::read_group_settings(section, false, {});
    LAUNCHER_TRY_ASSIGN(sync::FileGroup group, sync::compile_group(settings));
    return sync::NamedGroup{std::string(name), std::move(group), settings.root, scope};
  }

  // The version document the manifest names, with its libraries added to the entries.
  Status add_version_libraries() {
    const std::optional<std::string> url = game::find_version_json_entry(entries_, fields_);
    if (!url) return {};
    shell::log_line("Описание версии: " + *url);
    progress(12, "Загрузка описания версии");
    LAUNCHER_TRY_ASSIGN(json document, fetch_json_with_retry(*client_, *url));
    std::vector<json> chain;
    chain.push_back(std::move(document));
    LAUNCHER_TRY(fetch_parent_documents(chain));
    LAUNCHER_TRY(
        game::collect_version_downloads(entries_, game::merge_version_chain(chain), chain, host_));
    shell::log_line("Файлов вместе с библиотеками: " + std::to_string(entries_.size()));
    return {};
  }

  // The documents the chosen one inherits from, as the manifest lists them: the game's
  // own libraries, natives and jar are collected from them too.
  Status fetch_parent_documents(std::vector<json>& chain) {
    std::vector<std::string> ids;
    for (std::string id = game::inherits_from(chain.back()); !id.empty();
         id = game::inherits_from(chain.back())) {
      if (std::find(ids.begin(), ids.end(), id) != ids.end() ||
          ids.size() >= game::kMaxParentDepth) {
        shell::log_line("Цепочка родительских версий слишком длинная или замкнута на " + id +
                        ": дальше библиотеки не собираются");
        return {};
      }
      ids.push_back(id);
      const std::optional<std::string> url = game::find_parent_document_entry(entries_, id);
      if (!url) {
        shell::log_line("Документа родительской версии " + id +
                        " нет в манифесте: его библиотеки не собираются");
        return {};
      }
      shell::log_line("Описание родительской версии " + id + ": " + *url);
      LAUNCHER_TRY_ASSIGN(json parent, fetch_json_with_retry(*client_, *url));
      chain.push_back(std::move(parent));
    }
    return {};
  }

  Status plan_manifest_files() {
    return sync::sync_instance_files(plan_, instance_path(), version_dir_, entries_, std::nullopt,
                                     groups_.front(), index_, criteria_, log_sink);
  }

  // The server's build document, when the profile has one; a 404 skips it.
  Status plan_build_files() {
    const std::optional<std::string> url = sync::build_document_url(profile_);
    if (!url) return {};
    progress(24, "Загрузка сборки сервера");
    shell::log_line("Описание сборки: " + *url);
    LAUNCHER_TRY_ASSIGN(std::optional<json> document, retry_request(*client_, *url, true));
    if (!document) {
      shell::log_line("Описание сборки не найдено, пропущено: " + *url);
      return {};
    }
    build_version_ = document_version(*document);
    const auto section = document->find(kFilesSectionKey);
    if (section == document->end() || !section->is_object())
      return Error("В описании сборки " + *url + " нет раздела файлов");
    LAUNCHER_TRY_ASSIGN(sync::NamedGroup group,
                        named_group(*section, sync::kBuildGroup, sync::Scope::Game));
    std::optional<std::string> root_text;
    if (group.root) root_text = trim_copy(*group.root);
    const std::vector<json> entries = game::drop_unfit_natives(take_file_list(*section), host_);
    groups_.push_back(std::move(group));
    return sync::sync_instance_files(plan_, instance_path(), instance_dir_, entries, root_text,
                                     groups_.back(), index_, criteria_, log_sink);
  }

  // The player's chosen optional mods; a failed list leaves them out and is no error.
  Status plan_optional_mods() {
    selection_ = previous_.selected_mods;
    auto listed = account::fetch_assembly_list(*client_, endpoints_, profile_);
    if (!listed.ok()) {
      shell::log_line("Список сборок для " + profile_.name +
                      " не получен, дополнительные моды пропущены: " + listed.error().full_text());
      return {};
    }
    std::vector<AssemblyEntry> entries =
        filter_assemblies_for_profile(std::move(listed).value(), profile_);
    const std::vector<std::string> stored = read_profile_list(profile_);

    LAUNCHER_TRY_ASSIGN(sync::NamedGroup group, sync::default_optional_mods_group());
    groups_.push_back(std::move(group));
    const std::set<std::string> chosen = sync::selected_mod_set(stored);
    selection_.assign(chosen.begin(), chosen.end());
    return sync::plan_optional_mod_files(
        plan_, instance_dir_, sync::filter_selected_assemblies(entries, chosen), index_, log_sink);
  }

  Status order_planned_files() {
    ordered_ = sync::take_ordered_plan(std::move(plan_));
    LAUNCHER_TRY_ASSIGN(matcher_, sync::build_retention_matcher(groups_));
    std::string chosen;
    for (const std::string& id : selection_) chosen += (chosen.empty() ? "" : ",") + id;
    shell::log_line("Сервер " + profile_.name + ": файлов к установке " +
                    std::to_string(ordered_.files.size()) + ", выбранные моды: " + chosen);
    progress(32, "Файлов к установке: " + std::to_string(ordered_.files.size()));
    return {};
  }

  // Recorded files in the way of a planned path go before anything is written there.
  Status clear_planned_paths() {
    LAUNCHER_TRY_ASSIGN(cleared_,
                        sync::remove_blocking_records(index_, ordered_.pending, version_dir_,
                                                      instance_dir_, log_sink));
    return {};
  }

  Status download_files() {
    LAUNCHER_TRY_ASSIGN(stage_, download_planned_files(kDownloadLabel, std::move(ordered_.files),
                                                       client_, app_, 32, 94, limits_));
    return {};
  }

  Status remove_stale_files() {
    LAUNCHER_TRY_ASSIGN(removed_, sync::apply_assembly(index_, ordered_.pending, matcher_,
                                                       version_dir_, instance_dir_, log_sink));
    removed_.insert(cleared_.begin(), cleared_.end());
    return {};
  }

  Status save_new_state() {
    const SyncState next = sync::build_sync_state(std::move(index_), std::move(stage_.outcomes),
                                                  removed_, manifest_version_, build_version_,
                                                  selection_, std::chrono::system_clock::now());
    LAUNCHER_TRY(sync::save_sync_state(state_path_, next));
    shell::log_line("Состояние установки сохранено: " + path_display(state_path_) + ", файлов " +
                    std::to_string(next.files.size()) + ", удалено " +
                    std::to_string(removed_.size()));
    return {};
  }

  Status make_aux_jar_present() {
    LAUNCHER_TRY_ASSIGN(
        aux_jar_, ensure_aux_jar(root_, *client_,
                                 [this](const std::string& message) { progress(97, message); }));
    return {};
  }

  ProgressEvent finish() {
    const std::string elapsed = elapsed_seconds_text(std::chrono::steady_clock::now() - started_);
    const std::string jar = path_display(aux_jar_);
    shell::log_line("Установка " + profile_.name + " завершена: скачано " +
                    std::to_string(stage_.downloaded) + ", без загрузки " +
                    std::to_string(stage_.not_downloaded) + ", за " + elapsed +
                    " с, вспомогательный модуль " + jar);
    shell::log_line("Установка заняла " + elapsed + " с");
    ProgressEvent event = new_progress_event(
        kReadyStage, 100,
        "Готово: скачано " + std::to_string(stage_.downloaded) + ", без загрузки " +
            std::to_string(stage_.not_downloaded) + ", удалено " + std::to_string(removed_.size()) +
            ", за " + elapsed + " с; модуль " + jar);
    shell::emit_progress(app_, event);
    return event;
  }

  sync::InstancePathFn instance_path() const {
    return [this](std::string_view path) { return game::build_relative_path(fields_, path); };
  }

  const std::string& game_directory_;
  const std::optional<UserAccount>& account_;
  std::shared_ptr<const platform::HttpClient> client_;
  const shell::ServiceEndpoints& endpoints_;
  const desktop::AppHandle& app_;
  const ServerProfile& profile_;
  const game::ProfileFields fields_;
  const StepLimits limits_;
  const platform::HostFacts host_;

  std::optional<sync::PlayerCriteria> criteria_;
  std::string manifest_url_;
  fs::path root_, version_dir_, instance_dir_, state_path_;
  std::optional<sync::InstanceLock> lock_;
  SyncState previous_;
  sync::SyncIndex index_;
  std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
  std::optional<std::string> manifest_version_, build_version_;
  std::vector<json> entries_;
  std::vector<sync::NamedGroup> groups_;
  sync::PlanMap plan_;
  std::vector<std::string> selection_;
  sync::OrderedPlan ordered_;
  sync::RetentionMatcher matcher_;
  StageResult stage_;
  sync::RemovedSet cleared_, removed_;
  fs::path aux_jar_;
};

}  // namespace

std::optional<std::string> document_version(const json& document) {
  if (const json* version = sync::json_member(document, kDocumentVersionKey))
    if (auto text = sync::json_scalar_text(*version)) return text;
  if (const json* meta = sync::json_member(document, kDocumentMetaKey))
    if (const json* version = sync::json_member(*meta, kDocumentVersionKey))
      return sync::json_scalar_text(*version);
  return std::nullopt;
}

Result<ProgressEvent> install_flow(const std::string& game_directory,
                                   const std::optional<UserAccount>& account,
                                   std::shared_ptr<const platform::HttpClient> client,
                                   const shell::ServiceEndpoints& endpoints,
                                   const desktop::AppHandle& app, const ServerProfile& profile,
                                   const StepLimits& limits) {
  auto run = std::make_unique<InstallRun>(game_directory, account, std::move(client), endpoints,
                                          app, profile, limits);
  Result<ProgressEvent> result = run->run();
  run->release_folders();
  // The run's thousands of records are freed after the answer, not before it.
  try {
    (void)app.runtime().spawn_blocking([done = std::move(run)]() mutable { done.reset(); });
  } catch (const std::exception&) {
  }
  return result;
}

}  // namespace launcher::flows
