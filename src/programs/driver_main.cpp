// The headless driver: the launcher's commands over JSON lines on standard input and
// output, without a display (see programs/driver.h and the README).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "commands/commands.h"
#include "platform/folders.h"
#include "programs/driver.h"
#include "shell/startup.h"

namespace {

void usage() {
  std::fputs(
      "usage: launcher-driver [--data-home DIR]\n"
      "  --data-home DIR  keep every per-user folder of the launcher in DIR (data, configuration\n"
      "                   and key file, cache, runtime folder), away from the desktop keyring\n",
      stderr);
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--data-home") == 0 && i + 1 < argc) {
      // Every per-user folder, the key file's included, and no keyring.
      if (auto isolated = launcher::platform::isolate_user_folders(argv[++i]); !isolated.ok()) {
        std::fprintf(stderr, "%s\n", isolated.error().player_text().c_str());
        return 1;
      }
    } else {
      usage();
      return 2;
    }
  }
  auto backend = std::make_shared<launcher::desktop::HeadlessBackend>();
  auto app = launcher::shell::prepare_app(
      [backend]() -> launcher::Result<std::shared_ptr<launcher::desktop::Backend>> {
        return std::shared_ptr<launcher::desktop::Backend>(backend);
      },
      launcher::commands::app_invoke_entry);
  if (!app.ok()) {
    std::fprintf(stderr, "%s%s\n", launcher::shell::kBuildFailedText.data(),
                 app.error().full_text().c_str());
    return 1;
  }
  int code = launcher::programs::run_driver(*app, backend, std::cin, std::cout);
  std::cout.flush();
  std::fflush(stderr);
  std::_Exit(code);
}
