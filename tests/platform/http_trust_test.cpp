// The HTTP client's trust store comes from $CURL_CA_BUNDLE, else $SSL_CERT_FILE, else the
// system's bundle, read once per process; a bundle that cannot be read trusts nothing.
// A TLS server on 127.0.0.1 shows a certificate of a test CA made here by the openssl
// program. Each case runs in a fresh copy of this program (a death test in the thread-safe
// style), so that each reads the variables anew.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "platform/http_client.h"
#include "support/temp_dir.h"

namespace launcher::platform {
namespace {

namespace fs = std::filesystem;
using launcher::testing::TempDir;

constexpr int kTrusted = 0;
constexpr int kRefused = 1;  // the certificate was not trusted
constexpr int kOtherFailure = 2;

// A test CA and a certificate for 127.0.0.1 that it signed.
struct TestCa {
  TempDir dir;
  fs::path ca = dir / "ca.crt";
  fs::path cert = dir / "server.crt";
  fs::path key = dir / "server.key";

  TestCa() {
    launcher::testing::write_file(
        dir / "make.sh",
        "set -e\n"
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 1 "
        "-subj /CN=launcher-test-ca -keyout ca.key -out ca.crt\n"
        "openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj /CN=127.0.0.1 "
        "-keyout server.key -out server.csr\n"
        "printf 'subjectAltName=IP:127.0.0.1\\n' > server.ext\n"
        "openssl x509 -req -in server.csr -CA ca.crt -CAkey ca.key -CAcreateserial -days 1 "
        "-extfile server.ext -out server.crt\n");
    const std::string command = "cd '" + dir.path().string() + "' && sh make.sh > make.log 2>&1";
    if (std::system(command.c_str()) != 0)
      ADD_FAILURE() << launcher::testing::read_file(dir / "make.log");
  }
};

class TlsServer {
 public:
  explicit TlsServer(const TestCa& ca) : server_(ca.cert.c_str(), ca.key.c_str()) {
    server_.Get("/", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("trusted", "text/plain");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~TlsServer() {
    server_.stop();
    thread_.join();
  }
  std::string url() const { return "https://127.0.0.1:" + std::to_string(port_) + "/"; }

 private:
  httplib::SSLServer server_;
  std::thread thread_;
  int port_ = 0;
};

void set_or_unset(const char* name, const std::optional<std::string>& value) {
  if (value)
    ::setenv(name, value->c_str(), 1);
  else
    ::unsetenv(name);
}

// In the child: one request under the given variables; the exit code tells what happened.
[[noreturn]] void request_and_exit(const std::string& url, const std::optional<std::string>& bundle,
                                   const std::optional<std::string>& cert_file) {
  set_or_unset("CURL_CA_BUNDLE", bundle);
  set_or_unset("SSL_CERT_FILE", cert_file);
  for (const char* proxy : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
    ::unsetenv(proxy);
  auto client = HttpClient::create({"TestAgent/1.0"});
  if (!client.ok()) std::_Exit(kOtherFailure);
  auto got = (*client)->get(url, {}, std::chrono::seconds(20));
  if (got.ok()) std::_Exit(got->status == 200 && got->body == "trusted" ? kTrusted : kOtherFailure);
  const auto code = got.error().code();
  const bool refused =
      code == std::error_code(60 /* CURLE_PEER_FAILED_VERIFICATION */, http_category()) ||
      code == std::error_code(77 /* CURLE_SSL_CACERT_BADFILE */, http_category());
  std::_Exit(refused ? kRefused : kOtherFailure);
}

TEST(HttpTrust, TheCaBundleVariablesChooseTheTrustedCertificates) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TestCa ca;
  TlsServer server(ca);
  const std::string test_ca = ca.ca.string();
  const std::string missing = (ca.dir / "no-such-bundle.crt").string();
  const std::string system_bundle = "/etc/ssl/certs/ca-certificates.crt";
  struct Case {
    const char* what;
    std::optional<std::string> bundle, cert_file;
    int outcome;
  };
  const Case cases[] = {
      {"CURL_CA_BUNDLE names the test CA", test_ca, std::nullopt, kTrusted},
      {"SSL_CERT_FILE names the test CA", std::nullopt, test_ca, kTrusted},
      {"CURL_CA_BUNDLE wins over a missing SSL_CERT_FILE", test_ca, missing, kTrusted},
      {"CURL_CA_BUNDLE wins over SSL_CERT_FILE", system_bundle, test_ca, kRefused},
      {"neither: the system's bundle, without the test CA", std::nullopt, std::nullopt, kRefused},
      {"an unreadable bundle trusts nothing", missing, std::nullopt, kRefused},
  };
  for (const Case& c : cases) {
    EXPECT_EXIT(request_and_exit(server.url(), c.bundle, c.cert_file),
                ::testing::ExitedWithCode(c.outcome), "")
        << c.what;
  }
}

}  // namespace
}  // namespace launcher::platform
