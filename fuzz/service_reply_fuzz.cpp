// Fuzzes whole service replies through the readers the commands use once an answer has
// arrived: the JSON GET behind the news and server lists, the sign-in and account answers,
// the assembly list, the server-status probe and the game-session sign-in. The first byte
// picks the answer's status (a success, a refusal, a missing document, a server fault); the
// rest is the body. No reply may crash them, and a list that reads writes back and reads
// again to the same records.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "account/account_client.h"
#include "account/assembly_list.h"
#include "account/content.h"
#include "account/service_json.h"
#include "flows/launch_task.h"
#include "records/record.h"
#include "shell/log.h"

namespace {

using namespace launcher;

void check(bool condition) {
  if (!condition) std::abort();
}

template <typename T>
void round_trip(const std::vector<T>& records) {
  auto again = from_json_text<std::vector<T>>(to_json_compact(records));
  check(again.ok() && *again == records);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Log lines go nowhere: no file (and the run closes standard error).
  shell::process_log().set_file_writer([](std::string_view) { return Status{}; });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  constexpr long kStatuses[] = {200, 401, 404, 503};
  const long status = kStatuses[data[0] % 4];
  const bool with_code = (data[0] & 4) != 0;
  const std::string body(reinterpret_cast<const char*>(data + 1), size - 1);

  // An address with the empty-list marker and one without.
  for (std::string_view url : {"http://127.0.0.1/news", "http://127.0.0.1/servers"}) {
    auto document = account::read_service_document(url, status, body);
    if (!document.ok()) continue;
    if (auto news = account::news_from_document(*document); news.ok()) round_trip(*news);
    if (auto servers = account::servers_from_document(*document); servers.ok())
      round_trip(*servers);
  }
  (void)account::read_sign_in_answer(status, body, with_code, "steve");
  (void)account::read_account_answer(status, body);
  if (auto assemblies = account::read_assembly_answer(body); assemblies.ok())
    round_trip(*assemblies);
  (void)account::read_status_answer(status, body);
  (void)flows::read_game_session_answer(status, body);
  return 0;
}
