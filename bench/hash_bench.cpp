// sha256_file, the launcher's file hashing, timed on one file: prints the seconds it took
// and the digest, for scripts/bench.sh to set against sha256sum and openssl.
//
// Usage: hash_bench FILE
#include <chrono>
#include <cstdio>

#include "sync/hashing.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: hash_bench FILE\n", stderr);
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  auto digest = launcher::sync::sha256_file(argv[1]);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!digest.ok()) {
    std::fprintf(stderr, "%s\n", digest.error().full_text().c_str());
    return 1;
  }
  std::printf("%.6f %s\n", seconds, digest->hex.c_str());
  return 0;
}
