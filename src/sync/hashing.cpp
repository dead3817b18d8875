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

Error digest_error(DigestKind kind, const char* stage) {
  return Error("Сбой вычисления " + std::string(digest_name(kind)) + " (" + stage + ")");
}

}  // namespace

std::string_view digest_name(DigestKind kind) {
  return kind == DigestKind::Sha1 ? "SHA-1" : "SHA-256";
}

const EVP_MD* digest_algorithm(DigestKind kind) {
  return kind == DigestKind::Sha1 ? EVP_sha1() : EVP_sha256();
}

Result<FileDigest> sha256_file(const std::filesystem::path& path) {
  return digest_file(path, DigestKind::Sha256);
}

Result<FileDigest> digest_file(const std::filesystem::path& path, DigestKind kind) {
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
  if (!ctx || EVP_DigestInit_ex(ctx.get(), digest_algorithm(kind), nullptr) != 1)
    return digest_error(kind, "начало");

  std::vector<unsigned char> buffer(kHashChunkBytes);
  FileDigest out;
  for (;;) {
    const size_t n = std::fread(buffer.data(), 1, buffer.size(), file.get());
    if (n > 0) {
      if (EVP_DigestUpdate(ctx.get(), buffer.data(), n) != 1)
        return digest_error(kind, "обработка данных");
      out.bytes += n;
    }
    if (n < buffer.size()) {
      if (std::ferror(file.get())) return Error::from_errno(errno != 0 ? errno : EIO);
      break;
    }
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1) return digest_error(kind, "завершение");
  out.hex = hex_lower(digest, length);
  return out;
}

}  // namespace launcher::sync
