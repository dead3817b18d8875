#include "sync/install_file.h"

#include <gtest/gtest.h>

#include <map>

#include "support/temp_dir.h"
#include "sync/side_files.h"
#include "sync/verified_write.h"

namespace launcher::sync {
namespace {

namespace fs = std::filesystem;
using launcher::testing::read_file;
using launcher::testing::sha1_hex;
using launcher::testing::sha256_hex;
using launcher::testing::TempDir;
using launcher::testing::write_file;

// Serves bytes from a table of addresses and counts the requests.
struct FakeOrigin {
  std::map<std::string, std::string> bodies;
  int requests = 0;
  FetchFn fetch() {
    return [this](const std::string& url, const ChunkSink& sink) -> Status {
      ++requests;
      const auto it = bodies.find(url);
      if (it == bodies.end()) return Error("404 for " + url);
      // Two chunks, as a network would hand them over.
      const std::string& body = it->second;
      LAUNCHER_TRY(sink(std::string_view(body).substr(0, body.size() / 2)));
      return sink(std::string_view(body).substr(body.size() / 2));
    };
  }
};

PlannedFile planned(const fs::path& dest, const std::string& content) {
  PlannedFile f;
  f.destination = dest;
  f.relative_path = dest.filename().string();
  f.url = "http://origin/" + f.relative_path;
  f.expected_sha256 = sha256_hex(content);
  f.expected_size = content.size();
  f.source = "base-assembly";
  return f;
}

// The same checked by SHA-1 only, as version documents give their files.
PlannedFile planned_sha1(const fs::path& dest, const std::string& content) {
  PlannedFile f = planned(dest, content);
  f.expected_sha256.clear();
  f.expected_sha1 = sha1_hex(content);
  return f;
}

void record_current(PlannedFile& f) {
  const auto st = platform::file_metadata(f.destination);
  f.had_prior = true;
  f.prior_sha256 = f.expected_sha256;
  f.prior_sha1 = f.expected_sha1;
  f.prior_size = st.size;
  f.prior_modified_ms = st.modified_unix_ms;
}

TEST(InstallFile, Decisions) {
  TempDir dir;
  FakeOrigin origin;
  const std::string good = "good content";

  struct Case {
    const char* name;
    std::function<PlannedFile(const fs::path&)> setup;
    OutcomeKind kind;
    bool fetched;
    bool from_record;
  };
  const Case cases[] = {
      {"missing file is downloaded", [&](const fs::path& d) { return planned(d, good); },
       OutcomeKind::Downloaded, true, false},
      {"recorded unchanged file is not read",
       [&](const fs::path& d) {
         // Content that does not match: only the metadata is looked at.
         write_file(d, std::string(good.size(), 'x'));
         PlannedFile f = planned(d, good);
         record_current(f);
         return f;
       },
       OutcomeKind::Unchanged, false, true},
      {"recorded file with another time is hashed",
       [&](const fs::path& d) {
         write_file(d, good);
         PlannedFile f = planned(d, good);
         record_current(f);
         *f.prior_modified_ms += 1;
         return f;
       },
       OutcomeKind::Unchanged, false, false},
      {"unrecorded correct file is verified",
       [&](const fs::path& d) {
         write_file(d, good);
         return planned(d, good);
       },
       OutcomeKind::Verified, false, false},
      {"wrong content is downloaded again",
       [&](const fs::path& d) {
         write_file(d, "damaged");
         return planned(d, good);
       },
       OutcomeKind::Downloaded, true, false},
      {"present file without a digest is downloaded every time",
       [&](const fs::path& d) {
         write_file(d, good);
         PlannedFile f = planned(d, good);
         f.expected_sha256.clear();
         return f;
       },
       OutcomeKind::Downloaded, true, false},
      {"missing SHA-1 file is downloaded", [&](const fs::path& d) { return planned_sha1(d, good); },
       OutcomeKind::Downloaded, true, false},
      {"recorded unchanged SHA-1 file is not read",
       [&](const fs::path& d) {
         write_file(d, std::string(good.size(), 'x'));
         PlannedFile f = planned_sha1(d, good);
         record_current(f);
         return f;
       },
       OutcomeKind::Unchanged, false, true},
      {"SHA-1 file recorded under another SHA-1 is hashed",
       [&](const fs::path& d) {
         write_file(d, good);
         PlannedFile f = planned_sha1(d, good);
         record_current(f);
         f.prior_sha1 = sha1_hex("older");
         return f;
       },
       OutcomeKind::Unchanged, false, false},
      {"unrecorded correct SHA-1 file is verified",
       [&](const fs::path& d) {
         write_file(d, good);
         return planned_sha1(d, good);
       },
       OutcomeKind::Verified, false, false},
      {"wrong SHA-1 content is downloaded again",
       [&](const fs::path& d) {
         write_file(d, "damaged");
         return planned_sha1(d, good);
       },
       OutcomeKind::Downloaded, true, false},
      {"present install-once file is kept even when damaged",
       [&](const fs::path& d) {
         write_file(d, "player edited");
         PlannedFile f = planned(d, good);
         f.install_once = true;
         return f;
       },
       OutcomeKind::Kept, false, false},
      {"missing install-once file is downloaded",
       [&](const fs::path& d) {
         PlannedFile f = planned(d, good);
         f.install_once = true;
         return f;
       },
       OutcomeKind::Downloaded, true, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    const fs::path dest = dir / ("f" + std::to_string(n++) + ".jar");
    PlannedFile f = c.setup(dest);
    origin.bodies[f.url] = good;
    const int before = origin.requests;
    auto outcome = install_planned_file(f, origin.fetch(), {});
    ASSERT_TRUE(outcome.ok()) << c.name << ": " << outcome.error().full_text();
    EXPECT_EQ(outcome->kind, c.kind) << c.name;
    EXPECT_EQ(origin.requests - before, c.fetched ? 1 : 0) << c.name;
    EXPECT_EQ(outcome->from_record, c.from_record) << c.name;
    if (c.kind == OutcomeKind::Downloaded) {
      EXPECT_EQ(read_file(dest), good) << c.name;
    }
  }
}

TEST(InstallFile, BadDownloadLeavesTheOldFile) {
  TempDir dir;
  FakeOrigin origin;
  const fs::path dest = dir / "mods/a.jar";
  write_file(dest, "old");
  PlannedFile f = planned(dest, "expected");
  origin.bodies[f.url] = "tampered";
  auto r = install_planned_file(f, origin.fetch(), {});
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().message().find("a.jar"), std::string::npos);
  EXPECT_EQ(read_file(dest), "old");

  origin.bodies.clear();
  auto missing = install_planned_file(f, origin.fetch(), {});
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(read_file(dest), "old");
  EXPECT_TRUE(testing::side_files_in(dest.parent_path()).empty());

  // Checked by SHA-1: a body that does not match is refused the same way.
  const fs::path fresh = dir / "libraries/b.jar";
  PlannedFile by_sha1 = planned_sha1(fresh, "expected");
  origin.bodies[by_sha1.url] = "tampered";
  auto refused = install_planned_file(by_sha1, origin.fetch(), {});
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.error().message().find("SHA-1"), std::string::npos)
      << refused.error().message();
  EXPECT_FALSE(fs::exists(fresh));
  EXPECT_TRUE(testing::side_files_in(fresh.parent_path()).empty());
}

}  // namespace
}  // namespace launcher::sync
