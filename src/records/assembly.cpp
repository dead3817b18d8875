#include "records/assembly.h"

namespace launcher {

// The file-policy fields close both records and may be left off the end of their arrays.

LAUNCHER_RECORD(AssemblyFile) {
  using F = AssemblyFile;
  static const RecordSpec spec = record<F>(
      "AssemblyModFile", field("path", &F::path), field("url", &F::url),
      field("sha256", &F::sha256), field("size", &F::size), field("mode", &F::mode).defaulted(),
      field("seed", &F::seed).defaulted(), field("installOnce", &F::install_once).defaulted(),
      field("preserve", &F::preserve).defaulted());
  return spec;
}

LAUNCHER_RECORD(AssemblyEntry) {
  using E = AssemblyEntry;
  static const RecordSpec spec = record<E>(
      "AssemblyMod", field("id", &E::id), field("title", &E::title),
      field("description", &E::description), field("category", &E::category),
      field("imageUrl", &E::image_url), field("profiles", &E::profiles), field("files", &E::files),
      field("mode", &E::mode).defaulted(), field("seed", &E::seed).defaulted(),
      field("installOnce", &E::install_once).defaulted(),
      field("preserve", &E::preserve).defaulted());
  return spec;
}

LAUNCHER_RECORD(AssemblyListing) {
  static const RecordSpec spec =
      record<AssemblyListing>("AssemblyListing", field("mods", &AssemblyListing::entries),
                              field("selected", &AssemblyListing::selection));
  return spec;
}

Result<std::vector<AssemblyEntry>> read_assembly_list(const nlohmann::json& value) {
  return from_json_value<std::vector<AssemblyEntry>>(value);
}

Result<std::vector<AssemblyFile>> read_assembly_file_list(const nlohmann::json& value) {
  return from_json_value<std::vector<AssemblyFile>>(value);
}

}  // namespace launcher
