#include "sync/hashing.h"

#include <openssl/evp.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <vector>

#include "core/text.h"
#include "sync/file_io.h"

namespace launcher::sync {

namespace {

struct DigestFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

Error digest_error(const char* stage) {
  return Error(std::string("Сбой вычисления SHA-256 (") + stage + ")");
}

}  // namespace

Result<FileDigest> sha256_file(const std::filesystem::path& path) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec))
    return with_error_context(Result<FileDigest>(Error::from_errno(EISDIR)), ErrorContext::Open,
                              path);
  errno = 0;
  FileHandle file = open_file(path, "rb");
  if (!file) {
    const int err = errno != 0 ? errno : EIO;
    return with_error_context(Result<FileDigest>(Error::from_errno(err)), ErrorContext::Open, path);
  }
  // Unbuffered: each fread of a whole chunk goes straight to the file.
  std::setvbuf(file.get(), nullptr, _IONBF, 0);

  std::unique_ptr<EVP_MD_CTX, DigestFree> ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1)
    return digest_error("начало");

  std::vector<unsigned char> buffer(kHashChunkBytes);
  FileDigest out;
  for (;;) {
    const size_t n = std::fread(buffer.data(), 1, buffer.size(), file.get());
    if (n > 0) {
      if (EVP_DigestUpdate(ctx.get(), buffer.data(), n) != 1)
        return digest_error("обработка данных");
      out.bytes += n;
    }
    if (n < buffer.size()) {
      if (std::ferror(file.get())) return Error::from_errno(errno != 0 ? errno : EIO);
      break;
    }
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1) return digest_error("завершение");
  out.hex = hex_lower(digest, length);
  return out;
}

}  // namespace launcher::sync
