#include "flows/aux_jar.h"

#include <system_error>

#include "core/text.h"
#include "flows/auxiliary_jars.h"
#include "shell/endpoints.h"
#include "shell/log.h"
#include "sync/verified_write.h"

namespace launcher::flows {
namespace {

constexpr std::string_view kBuiltinAuxJarUrl =
    "https://download.plovark.ru/launcher/authlib-injector-1.2.5-plovark.jar";
// The digest of the released jar at the built-in address; filled in with each release.
// While it is empty the built-in address is never accepted.
constexpr std::string_view kBuiltinAuxJarSha256 = "";

std::string expected_digest(const AuxJarSource& source) {
  return to_lower_ascii(trim_unicode(source.sha256));
}

}  // namespace

Status check_aux_jar_sources(const std::filesystem::path& root,
                             const std::vector<AuxJarSource>& sources) {
  if (find_aux_jar(root)) return {};
  for (const AuxJarSource& source : sources)
    if (expected_digest(source).empty())
      return Error("Для вспомогательного модуля по адресу " + source.url +
                   " не задана контрольная сумма SHA-256; загрузка не принимается");
  return {};
}

std::vector<AuxJarSource> aux_jar_sources() {
  if (auto url = shell::env_value(kAuxJarUrlVariable))
    return {AuxJarSource{*url, shell::env_value(kAuxJarSha256Variable).value_or("")}};
  return {AuxJarSource{std::string(kBuiltinAuxJarUrl), std::string(kBuiltinAuxJarSha256)}};
}

Result<std::filesystem::path> ensure_aux_jar(const std::filesystem::path& root,
                                             const platform::HttpClient& client,
                                             const std::vector<AuxJarSource>& sources,
                                             const DownloadLimits& limits,
                                             const WaitReport& waiting) {
  const std::filesystem::path folder = root / kAuxJarFolderName;
  // Runs that need the jar take turns, and the later one finds the jar the earlier wrote.
  LAUNCHER_TRY_ASSIGN(
      FolderTurn turn,
      FolderTurn::take(folder, "идёт загрузка вспомогательного модуля", kAuxJarTurnLimit, waiting));
  if (auto present = find_aux_jar(root)) return *present;
  // A source that can never be accepted stops the run before anything is cleared.
  LAUNCHER_TRY(check_aux_jar_sources(root, sources));

  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  LAUNCHER_TRY(with_error_context(status_from(ec), ErrorContext::Create, folder));
  LAUNCHER_TRY(remove_stale_jars(folder));

  const std::filesystem::path jar = folder / kAuxJarFileName;
  Error last_error("Адрес вспомогательного модуля не задан");
  for (const AuxJarSource& source : sources) {
    const std::string expected = expected_digest(source);
    shell::log_line("Загрузка вспомогательного модуля: " + source.url);
    LAUNCHER_TRY_ASSIGN(sync::VerifiedFileWriter writer, sync::VerifiedFileWriter::open(jar));
    bool body_started = false;
    Status fetched = download_to_sink(
        client, source.url, [&writer](std::string_view chunk) { return writer.write(chunk); },
        limits, nullptr, &body_started);
    if (!fetched.ok()) {
      if (body_started)
        return with_message(std::move(fetched),
                            "Не удалось получить вспомогательный модуль с " + source.url)
            .error();
      shell::log_line("Вспомогательный модуль недоступен: " + fetched.error().full_text());
      last_error = std::move(fetched).error();
      continue;
    }
    // The mismatch error names the address; the side file goes, the jar is not written.
    LAUNCHER_TRY(writer.commit(expected, source.url));
    shell::log_line("Вспомогательный модуль сохранён: " + path_display(jar));
    return jar;
  }
  return Error::wrap("Не удалось скачать вспомогательный модуль", std::move(last_error));
}

Result<std::filesystem::path> ensure_aux_jar(const std::filesystem::path& root,
                                             const platform::HttpClient& client,
                                             const WaitReport& waiting) {
  return ensure_aux_jar(root, client, aux_jar_sources(), {}, waiting);
}

}  // namespace launcher::flows
