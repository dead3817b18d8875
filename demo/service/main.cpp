// The demo community service: stands in for the community's services on 127.0.0.1 and
// points the launcher at itself through an env file. See the README.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "platform/env_file.h"
#include "service.h"

namespace fs = std::filesystem;

namespace {

void usage(std::FILE* out) {
  std::fputs(
      "usage: demo-service [--port N] [--env-dir DIR | --no-env-file] [--info-file FILE]\n"
      "                    [--artifacts DIR] [--data DIR]\n"
      "       demo-service --endpoint-variables\n"
      "  --port N         port on 127.0.0.1 (default: any free port)\n"
      "  --env-dir DIR    folder for the launcher's env file (default: the launcher's folder)\n"
      "  --no-env-file    write no env file\n"
      "  --info-file FILE write the address, accounts and servers there as JSON once ready\n"
      "  --artifacts DIR  built jars and runtime archive (default: the build tree's)\n"
      "  --data DIR       news, servers, optional mods and pictures (default: the sources')\n"
      "  --endpoint-variables  print the names of the launcher's endpoint variables\n",
      out);
}

// The env folder starts out set, so an env file is written unless --no-env-file clears it; the
// info file is written on request.
struct Options {
  demo::ServiceOptions service;
  std::optional<fs::path> env_dir = fs::path(DEMO_DEFAULT_ENV_DIR);
  std::optional<fs::path> info_file;
};

// Reads the arguments left to right over the built-in defaults, so the last of --env-dir and
// --no-env-file wins. An unknown argument gives nullopt, which main answers with the usage text.
std::optional<Options> parse(int argc, char** argv) {
  Options options;
  options.service.artifacts = DEMO_ARTIFACT_DIR;
  options.service.data = DEMO_DATA_DIR;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // An option that needs a value but comes last matches no branch and falls through to the
    // nullopt return. Otherwise the next argument is taken as the value whatever it looks like,
    // and ++i keeps it from being read as an option.
    const bool has_value = i + 1 < argc;
    if (arg == "--port" && has_value) {
      options.service.port = std::atoi(argv[++i]);
    } else if (arg == "--env-dir" && has_value) {
      options.env_dir = fs::path(argv[++i]);
    } else if (arg == "--no-env-file") {
      options.env_dir.reset();
    } else if (arg == "--info-file" && has_value) {
      options.info_file = fs::path(argv[++i]);
    } else if (arg == "--artifacts" && has_value) {
      options.service.artifacts = argv[++i];
    } else if (arg == "--data" && has_value) {
      options.service.data = argv[++i];
    } else {
      return std::nullopt;
    }
  }
  return options;
}

// Writes beside the target and renames, so a program waiting for the file to appear never reads
// half a document. The inner scope closes the stream before the rename.
bool write_info(const fs::path& file, const nlohmann::json& info) {
  fs::path side = file;
  side += ".part";
  {
    std::ofstream out(side, std::ios::binary | std::ios::trunc);
    out << info.dump(2) << "\n";
    if (!out.flush()) return false;
  }
  std::error_code ec;
  fs::rename(side, file, ec);
  return !ec;
}

std::string summary(const demo::DemoService& service, const std::optional<fs::path>& env_file) {
  std::string line = "Демо-сервис Plovark: " + service.url();
  for (const demo::Account& account : demo::seeded_accounts()) {
    // The code is dereferenced just for accounts that have one; the others are listed with login
    // and password alone.
    line += account.one_time_code ? "; вход с одноразовым кодом: " + account.login + " / " +
                                        account.password + ", код " + *account.one_time_code
                                  : "; вход: " + account.login + " / " + account.password;
  }
  line += env_file ? "; настройки лаунчера в " + launcher::path_display(*env_file)
                   : "; файл настроек не пишется";
  return line + " (Ctrl+C — остановить)";
}

}  // namespace

int main(int argc, char** argv) {
  // Recognised as the sole argument; combined with others it reaches parse, which rejects it.
  // Nothing is started on this path.
  if (argc == 2 && std::string_view(argv[1]) == "--endpoint-variables") {
    for (const std::string& name : demo::endpoint_variables()) std::cout << name << "\n";
    return 0;
  }
  std::optional<Options> options = parse(argc, argv);
  if (!options) {
    usage(stderr);
    // Exit status 2 means a bad command line, 1 a failure to start or to write a file.
    return 2;
  }
  // Stop requests are taken by sigwait below; every thread started later inherits the mask.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stop_signals, signal);
  // Blocking comes before the service starts. A stop signal that arrives during startup stays
  // pending and is picked up by sigwait, so the cleanup at the end still runs.
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  ::signal(SIGPIPE, SIG_IGN);

  // The service must be running before the env file is written: the variables are asked of the
  // started instance, and a failed start leaves no env file behind.
  auto service = demo::DemoService::start(options->service);
  if (!service.ok()) {
    std::fprintf(stderr, "Демо-сервис не запущен: %s\n", service.error().full_text().c_str());
    return 1;
  }
  // This string goes into the marker line and is reused for each removal below, which ties the
  // file to this process.
  const std::string owner = "pid " + std::to_string(::getpid());
  std::optional<fs::path> env_file;
  if (options->env_dir) {
    env_file = *options->env_dir / launcher::platform::kEnvFileName;
    launcher::Status written =
        demo::write_env_file(*env_file, (*service)->launcher_variables(), owner);
    if (!written.ok()) {
      std::fprintf(stderr, "Демо-сервис не запущен: %s\n", written.error().full_text().c_str());
      return 1;
    }
  }
  nlohmann::json info = (*service)->info();
  // JSON null tells the reader of the info file that no env file was written.
  info["envFile"] = env_file ? nlohmann::json(env_file->string()) : nlohmann::json();
  // Written after the env file, so once the info file appears the launcher's settings are in
  // place. On failure the env file is taken back before leaving.
  if (options->info_file && !write_info(*options->info_file, info)) {
    std::fprintf(stderr, "Не удалось записать %s\n", options->info_file->c_str());
    if (env_file) demo::remove_env_file(*env_file, owner);
    return 1;
  }
  // std::endl flushes, so a parent reading through a pipe sees the line before the wait begins.
  std::cout << summary(**service, env_file) << std::endl;

  int signal = 0;
  // The main thread sleeps here until one of the blocked signals arrives; which one makes no
  // difference to the shutdown.
  sigwait(&stop_signals, &signal);
  (*service)->stop();
  // Leaves the file alone if another demo service has replaced it in the meantime, because the
  // owner in its marker then differs.
  if (env_file) demo::remove_env_file(*env_file, owner);
  if (options->info_file) {
    std::error_code ec;
    // The error code overload keeps an already deleted info file from throwing during shutdown.
    fs::remove(*options->info_file, ec);
  }
  std::cout << "Демо-сервис остановлен" << std::endl;
  return 0;
}
