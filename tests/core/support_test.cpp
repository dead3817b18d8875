#include <gtest/gtest.h>

#include "support/local_http_server.h"
#include "support/temp_dir.h"

namespace launcher::testing {
namespace {

TEST(TestSupport, LocalServerAnswersOnLoopback) {
  LocalHttpServer http;
  http.server().Get("/hi", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("hello", "text/plain");
  });
  http.start();
  httplib::Client client("127.0.0.1", http.port());
  auto res = client.Get("/hi");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->body, "hello");
}

TEST(TestSupport, TempDirIsRemoved) {
  std::filesystem::path kept;
  {
    TempDir dir;
    kept = dir.path();
    write_file(dir / "a/b.txt", "x");
    EXPECT_EQ(read_file(dir / "a/b.txt"), "x");
  }
  EXPECT_FALSE(std::filesystem::exists(kept));
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace launcher::testing
