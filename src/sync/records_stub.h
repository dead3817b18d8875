// Stand-ins for the sync-state records and the atomic writer until the record engine
// lands; kept out of namespace launcher so that they never meet the real ones.
#pragma once
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"

namespace launcher::sync::pending {
enum class SyncFileMode { Managed, Seed };
struct SyncFileEntry {
  std::string scope;
  std::optional<std::string> root;
  SyncFileMode mode = SyncFileMode::Managed;
  std::string normalized_path;
  std::string sha256;
  std::uint64_t size = 0;
  std::optional<std::uint64_t> modified_unix_ms;
  std::string source;
  bool operator==(const SyncFileEntry&) const = default;
};
struct SyncState {
  std::uint32_t schema_version = 3;
  std::optional<std::string> applied_at;
  std::optional<std::string> manifest_version;
  std::optional<std::string> build_version;
  std::vector<std::string> selection;
  std::vector<SyncFileEntry> files;
  bool operator==(const SyncState&) const = default;
  static Result<SyncState> from_json_text(std::string_view text) {
    try {
      auto j = nlohmann::json::parse(text);
      SyncState s;
      if (j.contains("files"))
        for (auto& f : j["files"]) {
          SyncFileEntry e;
          e.scope = f.at("scope").get<std::string>();
          if (!f["root"].is_null()) e.root = f["root"].get<std::string>();
          const std::string m = f.value("mode", "managed");
          if (m == "managed")
            e.mode = SyncFileMode::Managed;
          else if (m == "seed")
            e.mode = SyncFileMode::Seed;
          else
            return Error("unknown variant " + m);
          e.normalized_path = f.at("normalizedPath").get<std::string>();
          e.sha256 = f.at("sha256").get<std::string>();
          e.size = f.at("size").get<std::uint64_t>();
          if (f.contains("modifiedUnixMs") && !f["modifiedUnixMs"].is_null())
            e.modified_unix_ms = f["modifiedUnixMs"].get<std::uint64_t>();
          e.source = f.at("source").get<std::string>();
          s.files.push_back(e);
        }
      if (j.contains("appliedAt") && !j["appliedAt"].is_null())
        s.applied_at = j["appliedAt"].get<std::string>();
      if (j.contains("appliedOptionalMods"))
        s.selection = j["appliedOptionalMods"].get<std::vector<std::string>>();
      return s;
    } catch (const std::exception& e) {
      return Error(e.what());
    }
  }
  std::string to_json_pretty() const {
    nlohmann::ordered_json j;
    j["schemaVersion"] = schema_version;
    j["appliedAt"] = applied_at ? nlohmann::ordered_json(*applied_at) : nullptr;
    j["manifestVersion"] = manifest_version ? nlohmann::ordered_json(*manifest_version) : nullptr;
    j["buildVersion"] = build_version ? nlohmann::ordered_json(*build_version) : nullptr;
    j["appliedOptionalMods"] = selection;
    j["files"] = nlohmann::ordered_json::array();
    for (auto& e : files) {
      nlohmann::ordered_json f;
      f["scope"] = e.scope;
      f["root"] = e.root ? nlohmann::ordered_json(*e.root) : nullptr;
      f["mode"] = e.mode == SyncFileMode::Managed ? "managed" : "seed";
      f["normalizedPath"] = e.normalized_path;
      f["sha256"] = e.sha256;
      f["size"] = e.size;
      f["modifiedUnixMs"] =
          e.modified_unix_ms ? nlohmann::ordered_json(*e.modified_unix_ms) : nullptr;
      f["source"] = e.source;
      j["files"].push_back(f);
    }
    return j.dump(2);
  }
};

inline Status write_file_atomic(const std::filesystem::path& path, std::string_view bytes,
                                int = 0) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return Error::from_errno(errno);
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
  return {};
}
}  // namespace launcher::sync::pending
