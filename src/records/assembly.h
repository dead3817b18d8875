// A server's modpacks ("assemblies") as the assembly-list service offers them, and the
// listing the front end receives for one server.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/error.h"
#include "records/record.h"

namespace launcher {

struct AssemblyFile {
  std::optional<std::string> path;
  std::string url;
  // The expected SHA-256 as text; its form is checked by the download, not here.
  std::optional<std::string> sha256;
  std::optional<std::uint64_t> size;
  // A file-policy word, interpreted by the file synchronisation.
  std::optional<std::string> mode;
  std::optional<bool> seed;
  std::optional<bool> install_once;
  std::optional<bool> preserve;

  bool operator==(const AssemblyFile&) const = default;
};
LAUNCHER_RECORD(AssemblyFile);

struct AssemblyEntry {
  std::string id;
  std::string title;
  std::optional<std::string> description;
  std::optional<std::string> category;
  std::optional<std::string> image_url;
  // The server profiles the entry is meant for; none or empty: every server.
  std::optional<std::vector<std::string>> profiles;
  std::vector<AssemblyFile> files;
  std::optional<std::string> mode;
  std::optional<bool> seed;
  std::optional<bool> install_once;
  std::optional<bool> preserve;

  bool operator==(const AssemblyEntry&) const = default;
};
LAUNCHER_RECORD(AssemblyEntry);

// The reply of fetch_assemblies: the entries kept for one server and its stored selection.
struct AssemblyListing {
  std::vector<AssemblyEntry> entries;
  std::vector<std::string> selection;

  bool operator==(const AssemblyListing&) const = default;
};
LAUNCHER_RECORD(AssemblyListing);

// A JSON array of entries (or of files); one bad element fails the whole list.
Result<std::vector<AssemblyEntry>> read_assembly_list(const nlohmann::json& value);
Result<std::vector<AssemblyFile>> read_assembly_file_list(const nlohmann::json& value);

}  // namespace launcher
