// Fuzzes the JSON text reader: no input may crash it, whatever it reads must write back and
// read again to the same thing, and it must agree with nlohmann's parser on what is JSON.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/folders.h"
#include "records/record.h"
#include "records/settings.h"
#include "records/sync_state.h"

namespace {

using launcher::JsonReadError;

void check(bool condition) {
  if (!condition) std::abort();
}

template <typename T>
void round_trip(std::string_view text) {
  auto first = launcher::from_json_text<T>(text);
  if (!first.ok()) return;
  auto pretty = launcher::from_json_text<T>(launcher::to_json_pretty(*first));
  check(pretty.ok() && *pretty == *first);
  auto compact = launcher::from_json_text<T>(launcher::to_json_compact(*first));
  check(compact.ok() && *compact == *first);
}

// Our reader and nlohmann's must agree on well-formedness, except where ours is stricter on
// purpose: the nesting budget, the byte-order mark that nlohmann skips and a NUL byte, at
// which nlohmann stops reading.
void compare_with_nlohmann(std::string_view text) {
  auto ours = launcher::from_json_text<nlohmann::json>(text);
  const auto theirs = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
  if (ours.ok()) {
    check(!theirs.is_discarded() && *ours == theirs);
    auto again = launcher::from_json_text<nlohmann::json>(launcher::to_json_pretty(*ours));
    check(again.ok() && *again == *ours);
    // What text input reads, value input reads alike (the reverse fails on repeated keys).
    auto state_text = launcher::from_json_text<launcher::SyncState>(text);
    if (state_text.ok()) {
      auto state_value = launcher::from_json_value<launcher::SyncState>(*ours);
      check(state_value.ok() && *state_value == *state_text);
    }
    return;
  }
  if (ours.error().code() == JsonReadError::RecursionLimit) return;
  if (text.starts_with("\xEF\xBB\xBF")) return;
  if (text.find('\0') != std::string_view::npos) return;
  check(theirs.is_discarded());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // A fixed folder keeps the computed default stable between runs.
  static const launcher::platform::ScopedUserFolders folders(
      launcher::platform::UserFolders{"/data", std::nullopt, std::nullopt});
  round_trip<launcher::Settings>(text);
  round_trip<launcher::SyncState>(text);
  compare_with_nlohmann(text);
  return 0;
}
