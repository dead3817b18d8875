// The fields of the assembly records that optional-mod planning reads. Stand-ins until
// the assembly records land; then these become aliases of launcher::AssemblyEntry and
// launcher::AssemblyFile.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace launcher::sync {

struct AssemblyFile {
  std::optional<std::string> path;
  std::string url;
  std::optional<std::string> sha256;
  std::optional<std::uint64_t> size;
  std::optional<std::string> mode;
  std::optional<bool> seed;
  std::optional<bool> install_once;
  std::optional<bool> preserve;
};

struct AssemblyEntry {
  std::string id;
  std::vector<AssemblyFile> files;
  std::optional<std::string> mode;
  std::optional<bool> seed;
  std::optional<bool> install_once;
  std::optional<bool> preserve;
};

}  // namespace launcher::sync
