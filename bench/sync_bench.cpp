// Two figures of the sync engine, each as a ratio against a standard tool measured in
// the same run:
//  1. an unchanged re-install of N files with a current sync state, against
//     `find DIR -printf '%s %T@\n'` over the same tree (target: at most 3x), checking
//     that no file content is read;
//  2. sha256_file on a large file against `sha256sum` (target: within 5%).
//
// Usage: sync_bench [--files N] [--hash-mib M] [--dir FOLDER] [--rounds R]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "sync/hashing.h"
#include "sync/install_file.h"
#include "sync/removal.h"
#include "sync/verified_write.h"

namespace fs = std::filesystem;
using namespace launcher;
using namespace launcher::sync;
using Clock = std::chrono::steady_clock;

namespace {

struct Options {
  int files = 10000;
  int hash_mib = 1024;
  int rounds = 5;
  fs::path dir;
};

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The best of `rounds` runs: the least disturbed by the rest of the machine.
double best_of(int rounds, const std::function<void()>& run) {
  double best = 1e300;
  for (int i = 0; i < rounds; ++i) {
    const auto start = Clock::now();
    run();
    best = std::min(best, seconds_since(start));
  }
  return best;
}

std::string shell_quote(const fs::path& p) {
  std::string out = "'";
  for (char c : p.string()) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

void run_command(const std::string& command) {
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "command failed: %s\n", command.c_str());
    std::exit(1);
  }
}

// Bytes this process has read through read() and friends so far.
long long read_chars() {
  std::ifstream io("/proc/self/io");
  std::string key;
  long long value = 0;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  return -1;
}

[[noreturn]] void fail(const std::string& what, const Error& e) {
  std::fprintf(stderr, "%s: %s\n", what.c_str(), e.full_text().c_str());
  std::exit(1);
}

struct Tree {
  fs::path version;
  std::vector<nlohmann::json> entries;
};

Tree make_tree(const fs::path& root, int count) {
  Tree t;
  t.version = root / "versions/common/bench";
  std::mt19937 rng(42);
  for (int i = 0; i < count; ++i) {
    const std::string rel =
        "libraries/group" + std::to_string(i % 100) + "/lib" + std::to_string(i) + ".jar";
    std::string content(512 + rng() % 1024, '\0');
    for (char& c : content) c = static_cast<char>(rng());
    const fs::path dest = t.version / rel;
    fs::create_directories(dest.parent_path());
    std::ofstream(dest, std::ios::binary) << content;
    nlohmann::json e = {
        {"path", rel}, {"url", "http://127.0.0.1:9/" + rel}, {"size", content.size()}};
    // The digest the document publishes.
    auto digest = sha256_file(dest);
    if (!digest.ok()) fail("hash", digest.error());
    e["sha256"] = digest->hex;
    t.entries.push_back(std::move(e));
  }
  return t;
}

struct ReinstallFigures {
  std::size_t unchanged_from_record = 0;
  int fetches = 0;
};

// Every engine step of an install over a manifest whose files are all present.
ReinstallFigures reinstall(const Tree& t) {
  ReinstallFigures figures;
  const bool trace = std::getenv("BENCH_TRACE") != nullptr;
  auto mark = Clock::now();
  auto step = [&](const char* name) {
    if (trace) std::printf("  %s %.1f ms\n", name, seconds_since(mark) * 1e3);
    mark = Clock::now();
  };
  const fs::path state_path = sync_state_path(t.version);
  const SyncState previous = load_sync_state(state_path, {});
  step("load");
  SyncIndex index = index_sync_state(previous);
  step("index");
  auto group = compile_group(read_group_settings(nlohmann::json::object(), false, {}));
  if (!group.ok()) fail("group", group.error());
  const std::vector<NamedGroup> groups = {
      NamedGroup{"base-assembly", std::move(group).value(), std::nullopt, Scope::Assembly}};
  PlanMap plan;
  if (Status s = sync_instance_files(plan, {}, t.version, t.entries, std::nullopt, groups[0], index,
                                     std::nullopt, {});
      !s.ok())
    fail("plan", s.error());
  step("plan");
  OrderedPlan ordered = take_ordered_plan(std::move(plan));
  step("order");
  auto matcher = build_retention_matcher(groups);
  if (!matcher.ok()) fail("matcher", matcher.error());
  std::atomic<int> fetches{0};
  const FetchFn fetch = [&fetches](const std::string&, const ChunkSink&) -> Status {
    ++fetches;
    return Error("no download expected");
  };
  // The install steps run side by side, as many at once as the download stage allows.
  std::vector<std::optional<InstallOutcome>> slots(ordered.files.size());
  std::atomic<size_t> next_index{0};
  std::vector<std::thread> workers;
  const unsigned parallel = download_parallelism();
  for (unsigned w = 0; w < parallel; ++w) {
    workers.emplace_back([&] {
      for (size_t i = next_index++; i < slots.size(); i = next_index++) {
        auto o = install_planned_file(std::move(ordered.files[i]), fetch, {});
        if (!o.ok()) fail("install", o.error());
        slots[i] = std::move(o).value();
      }
    });
  }
  for (std::thread& t : workers) t.join();
  std::vector<InstallOutcome> outcomes;
  outcomes.reserve(slots.size());
  for (auto& slot : slots) {
    if (slot->from_record) ++figures.unchanged_from_record;
    outcomes.push_back(std::move(*slot));
  }
  figures.fetches = fetches;
  step("install");
  auto removed = apply_assembly(index, ordered.pending, *matcher, t.version, t.version, {});
  step("remove");
  if (!removed.ok()) fail("remove", removed.error());
  const SyncState next = build_sync_state(std::move(index), std::move(outcomes), *removed, "1",
                                          std::nullopt, {}, std::chrono::system_clock::now());
  step("build");
  if (Status s = save_sync_state(state_path, next); !s.ok()) fail("save", s.error());
  step("save");
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--files")
      o.files = std::atoi(argv[i + 1]);
    else if (flag == "--hash-mib")
      o.hash_mib = std::atoi(argv[i + 1]);
    else if (flag == "--rounds")
      o.rounds = std::max(1, std::atoi(argv[i + 1]));
    else if (flag == "--dir")
      o.dir = argv[i + 1];
  }
  const bool own_dir = o.dir.empty();
  if (own_dir)
    o.dir = fs::temp_directory_path() /
            ("launcher-bench-" + std::to_string(Clock::now().time_since_epoch().count()));
  fs::create_directories(o.dir);

  // 1. Unchanged re-install against a metadata walk.
  std::printf("preparing %d files under %s\n", o.files, o.dir.c_str());
  const Tree tree = make_tree(o.dir, o.files);
  reinstall(tree);  // the first run hashes everything and records the state
  const long long rchar_before = read_chars();
  const ReinstallFigures check = reinstall(tree);
  const long long content_read =
      read_chars() - rchar_before -
      static_cast<long long>(fs::file_size(sync_state_path(tree.version)));
  if (check.fetches != 0 || check.unchanged_from_record != static_cast<size_t>(o.files)) {
    std::fprintf(stderr, "re-install was not unchanged: %zu of %d from the record, %d fetches\n",
                 check.unchanged_from_record, o.files, check.fetches);
    return 1;
  }
  const double sync_s = best_of(o.rounds, [&] { reinstall(tree); });
  const std::string find_cmd =
      "find " + shell_quote(tree.version) + " -printf '%s %T@\\n' > /dev/null";
  const double find_s = best_of(o.rounds, [&] { run_command(find_cmd); });
  std::printf(
      "unchanged re-install of %d files: %.1f ms; find walk: %.1f ms; ratio %.2f (target <= 3)\n",
      o.files, sync_s * 1e3, find_s * 1e3, sync_s / find_s);
  std::printf(
      "bytes read during a re-install besides the sync state (the counter file included): %lld\n",
      content_read < 0 ? 0 : content_read);

  // 2. sha256_file against sha256sum on one large file.
  const fs::path big = o.dir / "big.bin";
  {
    std::ofstream out(big, std::ios::binary);
    std::vector<char> block(1 << 20);
    std::mt19937_64 rng(7);
    for (int m = 0; m < o.hash_mib; ++m) {
      for (size_t k = 0; k < block.size(); k += 8) {
        const auto v = rng();
        std::copy_n(reinterpret_cast<const char*>(&v), 8, block.data() + k);
      }
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
  }
  std::string ours;
  const double hash_s = best_of(o.rounds, [&] {
    auto d = sha256_file(big);
    if (!d.ok()) fail("sha256_file", d.error());
    ours = d->hex;
  });
  const fs::path sum_out = o.dir / "sha256sum.out";
  const double sum_s = best_of(o.rounds, [&] {
    run_command("sha256sum " + shell_quote(big) + " > " + shell_quote(sum_out));
  });
  std::string theirs;
  std::ifstream(sum_out) >> theirs;
  if (theirs != ours) {
    std::fprintf(stderr, "digests differ: %s vs %s\n", ours.c_str(), theirs.c_str());
    return 1;
  }
  std::printf("sha256_file of %d MiB: %.1f ms; sha256sum: %.1f ms; ratio %.3f (target <= 1.05)\n",
              o.hash_mib, hash_s * 1e3, sum_s * 1e3, hash_s / sum_s);

  if (own_dir) fs::remove_all(o.dir);
  return 0;
}
