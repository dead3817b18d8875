#include "catalog.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <utility>

#include "digest.h"

namespace demo {

namespace fs = std::filesystem;
using launcher::Error;
using launcher::Result;
using launcher::Status;
using nlohmann::json;

namespace {

// The three kinds of version document: a game version, a loader inheriting from it, and a
// version of the older kind with a single argument text and natives by classifier.
constexpr std::string_view kModernId = "1.20.1";
constexpr std::string_view kLoaderId = "fabric-loader-0.15.11-1.20.1";
constexpr std::string_view kLegacyId = "1.7.10";

constexpr std::string_view kGameMainClass = "ru.plovark.demo.game.Main";
constexpr std::string_view kLoaderMainClass = "ru.plovark.demo.loader.KnotClient";
// The property through which the loader learns which class starts the game.
constexpr std::string_view kLoaderGameMainProperty = "ru.plovark.demo.loader.gameMain";

Result<std::string> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Error("нет файла " + launcher::path_display(path));
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

Result<json> read_json(const fs::path& path) {
  LAUNCHER_TRY_ASSIGN(std::string text, read_file(path));
  json parsed = json::parse(text, nullptr, false);
  if (parsed.is_discarded()) return Error("файл " + launcher::path_display(path) + " не JSON");
  return parsed;
}

std::string base_name(std::string_view path) {
  const auto slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

std::string content_type_of(std::string_view path) {
  if (path.ends_with(".json")) return "application/json";
  if (path.ends_with(".jar")) return "application/java-archive";
  if (path.ends_with(".zip")) return "application/zip";
  if (path.ends_with(".tar.gz")) return "application/gzip";
  if (path.ends_with(".xml")) return "application/xml";
  if (path.ends_with(".svg")) return "image/svg+xml";
  if (path.ends_with(".cfg") || path.ends_with(".txt")) return "text/plain; charset=utf-8";
  return "application/octet-stream";
}

// A library as the game's own version documents describe it.
json artifact_of(const std::string& maven_path, const Published& file) {
  return {{"path", maven_path}, {"sha1", file.sha1}, {"size", file.size}, {"url", file.url}};
}

// A file entry of a server document.
json entry_of(const std::string& path, const Published& file) {
  return {{"path", path}, {"url", file.url}, {"sha256", file.sha256}, {"size", file.size}};
}

json os_rule(std::string_view os) {
  return json::array({{{"action", "allow"}, {"os", {{"name", os}}}}});
}

json feature_argument(std::string_view feature, json value) {
  return {{"rules", json::array({{{"action", "allow"}, {"features", {{feature, true}}}}})},
          {"value", std::move(value)}};
}

}  // namespace

// Builds a catalog in steps; each step publishes the files its documents name.
class CatalogBuilder {
 public:
  CatalogBuilder(Catalog& catalog, fs::path artifacts, fs::path data)
      : catalog_(catalog), artifacts_(std::move(artifacts)), data_(std::move(data)) {}

  Status build() {
    LAUNCHER_TRY(add_launcher_downloads());
    LAUNCHER_TRY(add_modern_version());
    LAUNCHER_TRY(add_loader_version());
    LAUNCHER_TRY(add_legacy_version());
    LAUNCHER_TRY(add_news());
    LAUNCHER_TRY(add_assemblies());
    LAUNCHER_TRY(add_servers());
    return {};
  }

 private:
  const std::string& base() const { return catalog_.base_url_; }

  Result<std::string> artifact(std::string_view name) {
    auto bytes = read_file(artifacts_ / name);
    if (!bytes.ok())
      return Error("нет собранного файла " + launcher::path_display(artifacts_ / name) +
                   " (соберите цель demo-artifacts)");
    return bytes;
  }

  // Publishes `bytes` at `path`, where "{sha1}" and "{sha256}" stand for the digests.
  Published publish(const std::string& path, std::string bytes, bool document = false) {
    Published file;
    file.sha1 = sha1_hex(bytes);
    file.sha256 = sha256_hex(bytes);
    file.size = bytes.size();
    const std::string at =
        replace_all(replace_all(path, "{sha1}", file.sha1), "{sha256}", file.sha256.substr(0, 16));
    file.url = base() + at;
    catalog_.files_[at] = ServedFile{std::make_shared<const std::string>(std::move(bytes)),
                                     content_type_of(at), document};
    return file;
  }

  Result<Published> publish_artifact(const std::string& path, std::string_view name) {
    LAUNCHER_TRY_ASSIGN(std::string bytes, artifact(name));
    return publish(path, std::move(bytes));
  }

  // A library kept at its repository path below /maven/.
  Result<Published> publish_library(const std::string& maven_path, std::string_view name) {
    return publish_artifact("/maven/" + maven_path, name);
  }

  // The document itself and the manifest entries of everything it names.
  void add_version(std::string_view id, const json& document, json entries) {
    const Published file =
        publish("/v1/packages/{sha1}/" + std::string(id) + ".json", document.dump(2), true);
    const std::string folder = "versions/" + std::string(id) + "/";
    entries.insert(entries.begin(), entry_of(folder + std::string(id) + ".json", file));
    version_entries_[std::string(id)] = std::move(entries);
  }

  Result<json> asset_index(std::string_view id, json& entries) {
    const Published index = publish("/v1/packages/{sha1}/" + std::string(id) + ".json",
                                    json{{"objects", json::object()}}.dump());
    entries.push_back(entry_of("assets/indexes/" + std::string(id) + ".json", index));
    return json{{"id", id},
                {"sha1", index.sha1},
                {"size", index.size},
                {"totalSize", 0},
                {"url", index.url}};
  }

  Status add_launcher_downloads() {
    LauncherDownloads& out = catalog_.downloads_;
    out.agent_argument = base() + "/api/v1/yggdrasil";
    LAUNCHER_TRY_ASSIGN(out.aux_jar, publish_artifact("/agent/plovark-demo-agent.jar",
                                                      "agent/plovark-demo-agent.jar"));
    LAUNCHER_TRY_ASSIGN(std::string runtime, artifact("runtime/plovark-demo-jre.tar.gz"));
    // One archive for both generations: the demo game runs on either.
    out.runtime_legacy = publish("/runtime/legacy/plovark-demo-jre.tar.gz", runtime);
    out.runtime_modern = publish("/runtime/modern/plovark-demo-jre.tar.gz", std::move(runtime));
    return {};
  }

  Status add_modern_version() {
    json entries = json::array();
    LAUNCHER_TRY_ASSIGN(Published client, publish_artifact("/v1/objects/{sha1}/client.jar",
                                                           "game/demo-game-1.0.jar"));
    const std::string folder = "versions/" + std::string(kModernId) + "/";
    entries.push_back(entry_of(folder + std::string(kModernId) + ".jar", client));

    json libraries = json::array();
    const std::string options_path = "ru/plovark/demo/demo-options/1.0/demo-options-1.0.jar";
    LAUNCHER_TRY_ASSIGN(Published options,
                        publish_library(options_path, "game/demo-options-1.0.jar"));
    libraries.push_back({{"downloads", {{"artifact", artifact_of(options_path, options)}}},
                         {"name", "ru.plovark.demo:demo-options:1.0"}});
    entries.push_back(entry_of("libraries/" + options_path, options));
    for (auto [classifier, os] :
         {std::pair{"natives-linux", "linux"}, std::pair{"natives-windows", "windows"},
          std::pair{"natives-macos", "osx"}}) {
      const std::string path =
          "ru/plovark/demo/demo-natives/1.0/demo-natives-1.0-" + std::string(classifier) + ".jar";
      LAUNCHER_TRY_ASSIGN(
          Published natives,
          publish_library(path, "natives/demo-natives-1.0-" + std::string(classifier) + ".jar"));
      libraries.push_back({{"downloads", {{"artifact", artifact_of(path, natives)}}},
                           {"name", "ru.plovark.demo:demo-natives:1.0:" + std::string(classifier)},
                           {"rules", os_rule(os)}});
      entries.push_back(entry_of("libraries/" + path, natives));
    }

    LAUNCHER_TRY_ASSIGN(std::string logging_text, read_file(data_ / "client-1.12.xml"));
    const Published logging = publish("/v1/objects/{sha1}/client-1.12.xml", logging_text);
    entries.push_back(entry_of("assets/log_configs/client-1.12.xml", logging));
    LAUNCHER_TRY_ASSIGN(json index, asset_index("5", entries));

    json game =
        json::array({"--username",    "${auth_player_name}",  "--version",   "${version_name}",
                     "--gameDir",     "${game_directory}",    "--assetsDir", "${assets_root}",
                     "--assetIndex",  "${assets_index_name}", "--uuid",      "${auth_uuid}",
                     "--accessToken", "${auth_access_token}", "--clientId",  "${clientid}",
                     "--xuid",        "${auth_xuid}",         "--userType",  "${user_type}",
                     "--versionType", "${version_type}"});
    game.push_back(feature_argument("is_demo_user", "--demo"));
    game.push_back(feature_argument(
        "has_custom_resolution",
        json::array({"--width", "${resolution_width}", "--height", "${resolution_height}"})));
    game.push_back(feature_argument("has_quick_plays_support",
                                    json::array({"--quickPlayPath", "${quickPlayPath}"})));
    game.push_back(
        feature_argument("is_quick_play_singleplayer",
                         json::array({"--quickPlaySingleplayer", "${quickPlaySingleplayer}"})));
    game.push_back(
        feature_argument("is_quick_play_multiplayer",
                         json::array({"--quickPlayMultiplayer", "${quickPlayMultiplayer}"})));
    game.push_back(feature_argument("is_quick_play_realms",
                                    json::array({"--quickPlayRealms", "${quickPlayRealms}"})));
    json jvm =
        json::array({{{"rules", os_rule("osx")}, {"value", json::array({"-XstartOnFirstThread"})}},
                     {{"rules", os_rule("windows")},
                      {"value",
                       "-XX:HeapDumpPath=MojangTricksIntelDriversForPerformance_javaw.exe_"
                       "minecraft.exe.heapdump"}},
                     {{"rules", json::array({{{"action", "allow"}, {"os", {{"arch", "x86"}}}}})},
                      {"value", "-Xss1M"}},
                     "-Djava.library.path=${natives_directory}",
                     "-Djna.tmpdir=${natives_directory}",
                     "-Dorg.lwjgl.system.SharedLibraryExtractPath=${natives_directory}",
                     "-Dio.netty.native.workdir=${natives_directory}",
                     "-Dminecraft.launcher.brand=${launcher_name}",
                     "-Dminecraft.launcher.version=${launcher_version}",
                     "-cp",
                     "${classpath}"});

    const json document = {
        {"arguments", {{"game", game}, {"jvm", jvm}}},
        {"assetIndex", index},
        {"assets", "5"},
        {"complianceLevel", 1},
        {"downloads",
         {{"client", {{"sha1", client.sha1}, {"size", client.size}, {"url", client.url}}}}},
        {"id", kModernId},
        {"javaVersion", {{"component", "java-runtime-gamma"}, {"majorVersion", 17}}},
        {"libraries", libraries},
        {"logging",
         {{"client",
           {{"argument", "-Dlog4j.configurationFile=${path}"},
            {"file",
             {{"id", "client-1.12.xml"},
              {"sha1", logging.sha1},
              {"size", logging.size},
              {"url", logging.url}}},
            {"type", "log4j2-xml"}}}}},
        {"mainClass", kGameMainClass},
        {"minimumLauncherVersion", 21},
        {"releaseTime", "2023-06-12T13:25:51+00:00"},
        {"time", "2023-06-12T13:25:51+00:00"},
        {"type", "release"}};
    add_version(kModernId, document, std::move(entries));
    return {};
  }

  Status add_loader_version() {
    const std::string path = "ru/plovark/demo/demo-loader/0.15.11/demo-loader-0.15.11.jar";
    LAUNCHER_TRY_ASSIGN(Published loader, publish_library(path, "game/demo-loader-0.15.11.jar"));
    // Loader libraries name a repository and carry their digests beside the name.
    const json library = {{"name", "ru.plovark.demo:demo-loader:0.15.11"},
                          {"url", base() + "/maven/"},
                          {"sha1", loader.sha1},
                          {"sha256", loader.sha256},
                          {"size", loader.size}};
    const json document = {{"id", kLoaderId},
                           {"inheritsFrom", kModernId},
                           {"releaseTime", "2024-05-06T19:43:02+0000"},
                           {"time", "2024-05-06T19:43:02+0000"},
                           {"type", "release"},
                           {"mainClass", kLoaderMainClass},
                           {"arguments",
                            {{"game", json::array()},
                             {"jvm", json::array({"-D" + std::string(kLoaderGameMainProperty) +
                                                  "=" + std::string(kGameMainClass)})}}},
                           {"libraries", json::array({library})}};
    add_version(kLoaderId, document, json::array({entry_of("libraries/" + path, loader)}));
    return {};
  }

  Status add_legacy_version() {
    json entries = json::array();
    LAUNCHER_TRY_ASSIGN(Published client, publish_artifact("/v1/objects/{sha1}/client.jar",
                                                           "game/demo-game-1.0.jar"));
    const std::string folder = "versions/" + std::string(kLegacyId) + "/";
    entries.push_back(entry_of(folder + std::string(kLegacyId) + ".jar", client));

    const std::string options_path = "ru/plovark/demo/demo-options/1.0/demo-options-1.0.jar";
    LAUNCHER_TRY_ASSIGN(Published options,
                        publish_library(options_path, "game/demo-options-1.0.jar"));
    entries.push_back(entry_of("libraries/" + options_path, options));
    json classifiers = json::object();
    for (auto [classifier, built] : {std::pair{"natives-linux", "natives-linux"},
                                     std::pair{"natives-windows", "natives-windows"},
                                     std::pair{"natives-osx", "natives-macos"}}) {
      const std::string path =
          "ru/plovark/demo/demo-natives-platform/1.0/demo-natives-platform-1.0-" +
          std::string(classifier) + ".jar";
      LAUNCHER_TRY_ASSIGN(
          Published natives,
          publish_library(path, "natives/demo-natives-1.0-" + std::string(built) + ".jar"));
      classifiers[classifier] = artifact_of(path, natives);
      entries.push_back(entry_of("libraries/" + path, natives));
    }
    LAUNCHER_TRY_ASSIGN(json index, asset_index(kLegacyId, entries));

    const json libraries = json::array(
        {{{"downloads", {{"artifact", artifact_of(options_path, options)}}},
          {"name", "ru.plovark.demo:demo-options:1.0"}},
         {{"downloads", {{"classifiers", classifiers}}},
          {"extract", {{"exclude", json::array({"META-INF/"})}}},
          {"name", "ru.plovark.demo:demo-natives-platform:1.0"},
          {"natives",
           {{"linux", "natives-linux"}, {"osx", "natives-osx"}, {"windows", "natives-windows"}}},
          {"rules", json::array({{{"action", "allow"}},
                                 {{"action", "disallow"}, {"os", {{"name", "osx"}}}}})}}});
    const json document = {
        {"assetIndex", index},
        {"assets", kLegacyId},
        {"downloads",
         {{"client", {{"sha1", client.sha1}, {"size", client.size}, {"url", client.url}}}}},
        {"id", kLegacyId},
        {"libraries", libraries},
        {"mainClass", kGameMainClass},
        {"minecraftArguments",
         "--username ${auth_player_name} --version ${version_name} --gameDir ${game_directory} "
         "--assetsDir ${assets_root} --assetIndex ${assets_index_name} --uuid ${auth_uuid} "
         "--accessToken ${auth_access_token} --userProperties ${user_properties} "
         "--userType ${user_type}"},
        {"minimumLauncherVersion", 13},
        {"releaseTime", "2014-05-14T17:29:23+00:00"},
        {"time", "2014-05-14T17:29:23+00:00"},
        {"type", "release"}};
    add_version(kLegacyId, document, std::move(entries));
    return {};
  }

  Result<std::string> picture(const json& name) {
    if (!name.is_string()) return Error("у картинки нет имени файла");
    const std::string file = name.get<std::string>();
    LAUNCHER_TRY_ASSIGN(std::string bytes, read_file(data_ / "images" / file));
    // The launcher's page admits data: pictures; plain http ones it refuses.
    return data_url(content_type_of(file), bytes);
  }

  Status add_news() {
    LAUNCHER_TRY_ASSIGN(json news, read_json(data_ / "news.json"));
    for (json& item : news) {
      json images = json::array();
      for (const json& name : item.value("images", json::array())) {
        LAUNCHER_TRY_ASSIGN(std::string url, picture(name));
        images.push_back(std::move(url));
      }
      item["images"] = std::move(images);
    }
    catalog_.news_ = std::move(news);
    return {};
  }

  // A document's file given as text or as a built artifact, published under /files/;
  // every other member (policies, targeting) is passed on as written.
  Result<json> file_entry(json spec) {
    std::string bytes;
    std::string name;
    if (auto text = spec.find("text"); text != spec.end()) {
      bytes = text->get<std::string>();
      name = base_name(spec.value("path", "file.txt"));
      spec.erase(text);
    } else if (auto built = spec.find("artifact"); built != spec.end()) {
      LAUNCHER_TRY_ASSIGN(bytes, artifact(built->get<std::string>()));
      name = base_name(built->get<std::string>());
      spec.erase(built);
    } else {
      return Error("у файла " + spec.dump() + " нет ни text, ни artifact");
    }
    const Published file = publish("/files/{sha256}/" + name, std::move(bytes));
    spec["url"] = file.url;
    spec["sha256"] = file.sha256;
    spec["size"] = file.size;
    return spec;
  }

  Status add_assemblies() {
    LAUNCHER_TRY_ASSIGN(json entries, read_json(data_ / "assemblies.json"));
    for (json& entry : entries) {
      if (auto image = entry.find("image"); image != entry.end()) {
        LAUNCHER_TRY_ASSIGN(entry["imageUrl"], picture(*image));
        entry.erase("image");
      }
      json files = json::array();
      for (json& spec : entry["files"]) {
        LAUNCHER_TRY_ASSIGN(json file, file_entry(std::move(spec)));
        files.push_back(std::move(file));
      }
      entry["files"] = std::move(files);
    }
    catalog_.assemblies_ = std::move(entries);
    return {};
  }

  // Applies a release's changes to the previous release's file list: dropped paths go,
  // files of the release replace the entries with their path or are appended.
  Result<json> next_files(json files, const json& release, const char* drop_key,
                          const char* add_key) {
    std::set<std::string> dropped;
    for (const json& path : release.value(drop_key, json::array()))
      dropped.insert(path.get<std::string>());
    json kept = json::array();
    for (json& file : files)
      if (!dropped.count(file["path"].get<std::string>())) kept.push_back(std::move(file));
    for (const json& spec : release.value(add_key, json::array())) {
      LAUNCHER_TRY_ASSIGN(json file, file_entry(spec));
      auto same = std::find_if(kept.begin(), kept.end(),
                               [&](const json& k) { return k["path"] == file["path"]; });
      if (same != kept.end()) {
        *same = std::move(file);
      } else {
        kept.push_back(std::move(file));
      }
    }
    return kept;
  }

  Status add_servers() {
    LAUNCHER_TRY_ASSIGN(json servers, read_json(data_ / "servers.json"));
    std::size_t releases = 0;
    for (const json& spec : servers) {
      DemoServer server;
      server.key = spec.at("serverName").get<std::string>();
      server.host = spec.at("onlineHost").get<std::string>();
      server.port = spec.at("onlinePort").get<std::string>();
      const json& chain = spec.at("versions");
      const std::string last = chain.back().get<std::string>();
      server.shape = last == kLoaderId ? "loader" : last == kLegacyId ? "legacy" : "modern";

      const json& status = spec.at("status");
      server.status = {{"online", status.value("online", false)}};
      if (status.value("online", false)) {
        server.status["players"] = {{"online", status.at("players")}, {"max", status.at("max")}};
        server.status["motd"] = status.value("motd", "");
      }

      // A manifest names its version documents; it may also list what they name, as
      // servers do for launchers that read less of the documents.
      const bool list_files = spec.value("manifestListsVersionFiles", true);
      json base_files = json::array();
      for (const json& id : chain) {
        auto found = version_entries_.find(id.get<std::string>());
        if (found == version_entries_.end()) return Error("нет документа версии " + id.dump());
        for (const json& entry : found->second) {
          base_files.push_back(entry);
          if (!list_files) break;  // the document itself comes first
        }
      }
      json extras = json::array();
      json build_files = json::array();
      json settings;
      for (const json& release : spec.at("releases")) {
        const std::string version = release.at("version").get<std::string>();
        server.release_versions.push_back(version);
        LAUNCHER_TRY_ASSIGN(
            extras, next_files(std::move(extras), release, "dropManifestFiles", "manifestExtras"));
        const json* build = release.contains("build") ? &release["build"] : &release;
        if (build->contains("settings")) settings = (*build)["settings"];
        LAUNCHER_TRY_ASSIGN(build_files,
                            next_files(std::move(build_files), *build, "dropFiles", "files"));

        json manifest_files = base_files;
        for (const json& extra : extras) manifest_files.push_back(extra);
        server.manifests.push_back(
            {{"version", version},
             {"meta", {{"server", server.key}, {"minecraft", spec.at("minecraftVersion")}}},
             {"sync",
              {{"settings", {{"managed", json::array({"versions", "libraries", "assets"})}}},
               {"files", std::move(manifest_files)}}}});
        server.builds.push_back(
            {{"version", version}, {"sync", {{"settings", settings}, {"files", build_files}}}});
      }
      releases = std::max(releases, server.release_versions.size());

      LAUNCHER_TRY_ASSIGN(std::string image, picture(spec.at("image")));
      const std::string at = base() + "/servers/" + server.key;
      server.profile = {{"name", spec.at("name")},
                        {"serverName", server.key},
                        {"description", spec.at("description")},
                        {"loader", spec.at("loader")},
                        {"minecraftVersion", spec.at("minecraftVersion")},
                        {"imageUrl", std::move(image)},
                        {"requiredRoleId", nullptr},
                        {"manifestUrl", at + "/manifest.json"},
                        {"buildUrl", at + "/build"},
                        {"onlineHost", server.host},
                        {"onlinePort", server.port}};
      catalog_.servers_.push_back(std::move(server));
    }
    catalog_.release_count_ = std::max<std::size_t>(1, releases);
    return {};
  }

  Catalog& catalog_;
  fs::path artifacts_;
  fs::path data_;
  std::map<std::string, json> version_entries_;
};

Result<Catalog> Catalog::build(const fs::path& artifacts, const fs::path& data,
                               const std::string& base_url) {
  Catalog catalog;
  catalog.base_url_ = base_url;
  CatalogBuilder builder(catalog, artifacts, data);
  LAUNCHER_TRY(builder.build());
  return catalog;
}

const ServedFile* Catalog::file(const std::string& path) const {
  auto found = files_.find(path);
  return found == files_.end() ? nullptr : &found->second;
}

json Catalog::server_list(std::size_t release) const {
  json items = json::array();
  for (const DemoServer& server : servers_) {
    json profile = server.profile;
    const std::size_t at = std::min(release, server.release_versions.size() - 1);
    profile["version"] = server.release_versions[at];
    items.push_back(std::move(profile));
  }
  return {{"items", std::move(items)}};
}

json Catalog::status(std::string_view host, std::string_view port) const {
  for (const DemoServer& server : servers_)
    if (server.host == host && server.port == port) return server.status;
  return {{"online", false}};
}

const DemoServer* Catalog::server(std::string_view key) const {
  for (const DemoServer& server : servers_)
    if (server.key == key) return &server;
  return nullptr;
}

}  // namespace demo
