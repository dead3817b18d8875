/*
 * Turns plain bytes into a blob of header, nonce, ciphertext and tag, and back again, under a
 * per-user key that it finds or creates. Sealing settles on one key: the Secret Service's, else
 * the key file's, else a new random one that is stored and read back before use. Opening gathers
 * the keys from both places and tries them in turn until the tag verifies. Secret Service calls
 * are asynchronous, driven by a private GLib main context up to a deadline, and one timeout turns
 * the service off for the rest of the process. Key lookup and creation hold g_key_mutex, which
 * also covers that timeout flag.
 */
#include "platform/protected_data.h"

#include <fcntl.h>
#include <libsecret/secret.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "core/text.h"
#include "platform/folders.h"
#include "platform/write_all.h"

namespace launcher::platform {

namespace {

// Layout of sealed bytes: magic at 0 to 3, version at 4, nonce at 5 to 16, ciphertext from 17, tag
// in the last 16 bytes. Ten plain bytes therefore become 5 + 12 + 10 + 16 = 43.
constexpr std::string_view kMagic = "PLVK";
constexpr unsigned char kFormatVersion = 1;
// Must stay equal to kMagic.size() + 1: header() builds the bytes from the magic, while seal and
// open_with take their offsets from this number.
constexpr size_t kHeaderSize = 5;  // magic and version
constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;
constexpr size_t kKeySize = 32;
constexpr std::string_view kKeyFolderName = "plovark-launcher";
// Added on top of the caller's timeout, so a call with a 5000 ms limit can block for about 5500
// ms.
constexpr std::chrono::milliseconds kCancelGrace{500};

// Key material, wiped when it goes away.
class Key {
 public:
  Key() { bytes_.fill(0); }
  // OPENSSL_cleanse is used because a plain memset on memory about to die may be optimised away.
  ~Key() { OPENSSL_cleanse(bytes_.data(), bytes_.size()); }
  // With the copies declared there are no implicit moves: moving a Key copies it, and each
  // instance wipes its own bytes.
  Key(const Key& other) : bytes_(other.bytes_) {}
  Key& operator=(const Key& other) {
    bytes_ = other.bytes_;
    return *this;
  }
  unsigned char* data() { return bytes_.data(); }
  const unsigned char* data() const { return bytes_.data(); }
  // CRYPTO_memcmp takes the same time wherever the first difference lies, so timing tells nothing
  // about the key.
  bool operator==(const Key& other) const {
    return CRYPTO_memcmp(bytes_.data(), other.bytes_.data(), kKeySize) == 0;
  }

 private:
  std::array<unsigned char, kKeySize> bytes_;
};

// Hex text that wipes itself.
struct WipedText {
  std::string text;
  // Wipes only the buffer held at the end. A string that grew while holding a secret would leave
  // its old buffer unwiped, so size it before filling it.
  ~WipedText() { OPENSSL_cleanse(text.data(), text.size()); }
};

std::mutex g_options_mutex;
// Empty means the defaults apply; ScopedDataProtectionOptions fills and restores it.
std::optional<DataProtectionOptions> g_options_override;
// Serialises key creation inside this process.
std::mutex g_key_mutex;
// Set once a Secret Service call ran out of time, so later calls do not wait again.
bool g_secret_service_timed_out = false;

// Returns a copy, so the options lock is not held during the slow key search that follows.
DataProtectionOptions current_options() {
  std::lock_guard lock(g_options_mutex);
  return g_options_override.value_or(DataProtectionOptions{});
}

// Parses exactly 64 hex digits, high digit first: "1f" gives 1 * 16 + 15 = 31. Trailing line ends
// and spaces are dropped because the key file ends in a newline; any other stray character or
// length yields nullopt.
std::optional<Key> key_from_hex(std::string_view hex) {
  while (!hex.empty() && (hex.back() == '\n' || hex.back() == '\r' || hex.back() == ' ')) {
    hex.remove_suffix(1);
  }
  if (hex.size() != kKeySize * 2) return std::nullopt;
  Key key;
  for (size_t i = 0; i < kKeySize; ++i) {
    int hi = hex_digit_value(hex[2 * i]);
    int lo = hex_digit_value(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    key.data()[i] = static_cast<unsigned char>(hi * 16 + lo);
  }
  return key;
}

Result<Key> random_key() {
  Key key;
  if (RAND_bytes(key.data(), static_cast<int>(kKeySize)) != 1) {
    return Error("Не удалось создать ключ защиты данных: нет источника случайных чисел");
  }
  return key;
}

// ---- Secret Service ------------------------------------------------------------------

const SecretSchema* key_schema() {
  // The schema name and the "purpose" attribute together identify the stored item. Changing either
  // would leave keys already stored in the service unfindable, and with them the data they sealed.
  static const SecretSchema schema = {
      "org.plovark.Launcher.DataProtectionKey",
      SECRET_SCHEMA_NONE,
      {{"purpose", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr};
  return &schema;
}
constexpr const char* kPurpose = "data-protection";

// Without a configured session bus, GLib would try to autolaunch one; skip the service.
bool session_bus_configured() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address != nullptr && *address != '\0') return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || *runtime == '\0') return false;
  std::error_code ec;
  // The error_code overload answers false instead of throwing when the path is missing or
  // unreadable.
  return std::filesystem::is_socket(std::filesystem::path(runtime) / "bus", ec);
}

// One Secret Service call: first the session bus, then the call itself. Heap-held, so a
// call that outlives its wait can still end safely in its callback.
struct CallState {
  // Ends the wait loop in run_bounded; set by finish() on success and failure alike.
  bool done = false;
  // Passes ownership to the callback: once set, nobody waits any more, and the callback that ends
  // the call deletes the state.
  bool abandoned = false;
  bool failed = false;
  bool stored = false;
  gchar* secret = nullptr;
  GCancellable* cancellable = g_cancellable_new();
  // Starts the Secret Service call once the bus connection is there.
  void (*start)(CallState*) = nullptr;
  // The secret of a store call.
  WipedText to_store;

  ~CallState() {
    if (secret != nullptr) secret_password_free(secret);
    g_object_unref(cancellable);
  }
  // Takes ownership of `error` and keeps only the fact that there was one.
  void finish(GError* error) {
    failed = error != nullptr;
    if (error != nullptr) g_error_free(error);
    done = true;
  }
};

void on_lookup_done(GObject*, GAsyncResult* result, gpointer data) {
  auto* state = static_cast<CallState*>(data);
  GError* error = nullptr;
  // A null secret without an error means that the service answered and has no such item;
  // service_lookup turns that into Absent.
  state->secret = secret_password_lookup_finish(result, &error);
  state->finish(error);
  if (state->abandoned) delete state;
}

void on_store_done(GObject*, GAsyncResult* result, gpointer data) {
  auto* state = static_cast<CallState*>(data);
  GError* error = nullptr;
  state->stored = secret_password_store_finish(result, &error) != FALSE;
  state->finish(error);
  if (state->abandoned) delete state;
}

// Middle step of each call. On failure the call ends here; otherwise start() launches the real
// request with the same state, and `done` stays false until that request's own callback runs.
void on_bus_ready(GObject*, GAsyncResult* result, gpointer data) {
  auto* state = static_cast<CallState*>(data);
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_finish(result, &error);
  if (bus == nullptr || state->abandoned) {
    // g_bus_get_finish returned a reference that is ours to drop.
    if (bus != nullptr) g_object_unref(bus);
    state->finish(error);
    if (state->abandoned) delete state;
    return;
  }
  // The shared connection would end the whole process when the bus goes away; losing
  // the key store's bus must not end the launcher.
  g_dbus_connection_set_exit_on_close(bus, FALSE);
  g_object_unref(bus);
  state->start(state);
}

// Does nothing itself: its timer firing is enough to make the blocking iteration in run_bounded
// return and look at the clock.
gboolean wake_up(gpointer) {
  return G_SOURCE_REMOVE;
}

// Runs one call on a private main context and waits for it at most `timeout`; at the
// deadline the call is cancelled and given a short grace to end. Returns the state when
// the call ended in time, or nullptr (a state still in flight is left to its callback).
std::unique_ptr<CallState> run_bounded(std::unique_ptr<CallState> owned,
                                       std::chrono::milliseconds timeout) {
  GMainContext* context = g_main_context_new();
  // GLib delivers async results to the context that was the thread's default when the operation
  // began. Pushing a private one keeps them in the loop below and leaves the application's own
  // main loop alone.
  g_main_context_push_thread_default(context);
  // From here the callbacks hold the raw pointer, so no unique_ptr may own the state until the
  // call is done.
  CallState* state = owned.release();
  g_bus_get(G_BUS_TYPE_SESSION, state->cancellable, on_bus_ready, state);

  // GLib's monotonic clock counts microseconds, hence the factor 1000: 5000 ms becomes 5,000,000.
  gint64 deadline = g_get_monotonic_time() + static_cast<gint64>(timeout.count()) * 1000;
  bool cancelled = false;
  bool gave_up = false;
  while (!state->done) {
    gint64 now = g_get_monotonic_time();
    // The deadline can pass twice. The first time the call is cancelled and the deadline moves on
    // by the grace; the second time the wait is given up. With a 5000 ms timeout that is
    // cancelling at about 5000 ms and leaving at about 5500 ms.
    if (now >= deadline) {
      if (cancelled) {
        gave_up = true;
        break;
      }
      g_cancellable_cancel(state->cancellable);
      cancelled = true;
      deadline = now + static_cast<gint64>(kCancelGrace.count()) * 1000;
      continue;
    }
    // Rounded up to at least 1 ms: with 400 microseconds left, 400 / 1000 + 1 = 1. A zero interval
    // would make the loop spin until the deadline.
    GSource* tick = g_timeout_source_new(static_cast<guint>((deadline - now) / 1000 + 1));
    g_source_set_callback(tick, wake_up, nullptr, nullptr);
    g_source_attach(tick, context);
    // Blocks until something is ready, either a step of the call or the tick, so the deadline is
    // checked even when the service stays silent.
    g_main_context_iteration(context, TRUE);
    g_source_destroy(tick);
    g_source_unref(tick);
  }

  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);
  if (gave_up) {
    // The pending operation still holds the pointer, so the state must not be deleted here.
    state->abandoned = true;
    return nullptr;
  }
  std::unique_ptr<CallState> result(state);
  // Nothing of the connection is kept between calls: the next call finds the bus anew.
  secret_service_disconnect();
  // A call that ended during the grace still counts as timed out, even if it brought a result;
  // `result` frees the state.
  if (cancelled) return nullptr;
  return result;
}

// Absent means the service answered and holds no usable key; Unavailable means it gave no answer.
// Only Absent lets sealing_key store a new key there.
enum class ServiceAnswer { Found, Absent, Unavailable };

struct ServiceLookup {
  ServiceAnswer answer = ServiceAnswer::Unavailable;
  Key key;
};

// Callers hold g_key_mutex, which is what protects the timeout flag read here.
bool service_usable(const DataProtectionOptions& options) {
  return options.use_secret_service && !g_secret_service_timed_out && session_bus_configured();
}

ServiceLookup service_lookup(const DataProtectionOptions& options) {
  ServiceLookup out;
  if (!service_usable(options)) return out;
  auto call = std::make_unique<CallState>();
  // `start` is a plain function pointer, so the lambda cannot capture; whatever the request needs
  // travels in the state.
  call->start = [](CallState* s) {
    secret_password_lookup(key_schema(), s->cancellable, on_lookup_done, s, "purpose", kPurpose,
                           nullptr);
  };
  auto state = run_bounded(std::move(call), options.secret_service_timeout);
  if (!state) {
    g_secret_service_timed_out = true;
    return out;
  }
  // Leaves the answer at Unavailable, so an error is never mistaken for a missing key and no new
  // key is stored over it.
  if (state->failed) return out;
  if (state->secret == nullptr) {
    out.answer = ServiceAnswer::Absent;
    return out;
  }
  // A value that is no key of ours counts as no key; storing a new one replaces it.
  auto key = key_from_hex(state->secret);
  out.answer = key ? ServiceAnswer::Found : ServiceAnswer::Absent;
  if (key) out.key = *key;
  return out;
}

bool service_store(const DataProtectionOptions& options, const Key& key) {
  if (!service_usable(options)) return false;
  auto call = std::make_unique<CallState>();
  // The service call takes a C string, and raw key bytes may contain zeros; 32 bytes become 64 hex
  // digits. The text lives in the state because the request starts only after the bus is ready.
  call->to_store.text = hex_lower(key.data(), kKeySize);
  call->start = [](CallState* s) {
    secret_password_store(key_schema(), SECRET_COLLECTION_DEFAULT,
                          "Plovark launcher data protection key", s->to_store.text.c_str(),
                          s->cancellable, on_store_done, s, "purpose", kPurpose, nullptr);
  };
  auto state = run_bounded(std::move(call), options.secret_service_timeout);
  if (!state) {
    g_secret_service_timed_out = true;
    return false;
  }
  return state->stored && !state->failed;
}

// ---- Key file ------------------------------------------------------------------------

Result<std::filesystem::path> key_folder(const DataProtectionOptions& options) {
  if (options.key_folder) return *options.key_folder;
  auto folders = user_folders();
  if (!folders.config) {
    return Error("Ключ защиты данных негде хранить: нет ни службы секретов, ни папки настроек");
  }
  return *folders.config / kKeyFolderName;
}

Error errno_error(ErrorContext context, const std::filesystem::path& path, int err) {
  return Error::wrap(error_context_message(context, path_display(path)), Error::from_errno(err));
}

std::mutex g_notice_mutex;
std::function<void(std::string)> g_notice;

void notice(std::string text) {
  // The sink is copied under the lock and called outside it, so a sink that itself calls
  // set_data_protection_notice does not deadlock.
  std::function<void(std::string)> sink;
  {
    std::lock_guard lock(g_notice_mutex);
    sink = g_notice;
  }
  if (sink) sink(std::move(text));
}

std::string mode_text(mode_t mode) {
  char text[8];
  // The mask drops the file type and keeps the permission and special bits: 0100644 prints as
  // "0644".
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

// A key others could read is no secret: a folder or file of this user's that others may
// open is closed (and said so); one of another user's is refused, since anyone who could
// plant it could have read what it seals.
Status check_key_owner(const struct stat& info, const std::filesystem::path& path,
                       std::string_view what) {
  if (info.st_uid != ::getuid())
    return Error(std::string(what) + " " + path_display(path) +
                 " принадлежит другому пользователю (uid " + std::to_string(info.st_uid) +
                 "): ключ не используется; удалите его и войдите снова");
  return {};
}

Status close_key_place(const struct stat& info, const std::filesystem::path& path,
                       std::string_view what, mode_t wanted, int fd) {
  // 077 covers all group and other bits: 0644 leaves 044 and is narrowed, while 0600 or 0400
  // leaves 0 and is not touched.
  if ((info.st_mode & 077) == 0) return {};
  // With a descriptor the change hits the very file that was opened and checked; the folder is
  // passed as -1 and changed by path.
  const int changed = fd >= 0 ? ::fchmod(fd, wanted) : ::chmod(path.c_str(), wanted);
  if (changed != 0) {
    return Error::wrap(std::string(what) + " " + path_display(path) + " открыт другим (права " +
                           mode_text(info.st_mode) + "), и права не удалось исправить",
                       Error::from_errno(errno));
  }
  notice(std::string(what) + " " + path_display(path) + " был открыт другим (права " +
         mode_text(info.st_mode) + "); права исправлены на " + mode_text(wanted));
  return {};
}

// The key folder as found: this user's, and closed to others (narrowed when it was not).
Status check_key_folder(const std::filesystem::path& folder) {
  struct stat info {};
  // lstat does not follow links, so a symbolic link to a folder fails the folder test below.
  if (::lstat(folder.c_str(), &info) != 0) return {};  // no folder, no key: nothing to trust
  if (!S_ISDIR(info.st_mode))
    return Error("Папка ключа защиты данных " + path_display(folder) + " не является папкой");
  LAUNCHER_TRY(check_key_owner(info, folder, "Папка ключа защиты данных"));
  return close_key_place(info, folder, "Папка ключа защиты данных", 0700, -1);
}

// Reads the key file; nullopt when it does not exist. Its owner and mode are checked first.
Result<std::optional<Key>> read_key_file(const std::filesystem::path& path) {
  LAUNCHER_TRY(check_key_folder(path.parent_path()));
  // O_NOFOLLOW makes the open fail when the last path component is a symbolic link. The checks
  // below use fstat on this descriptor, so the file examined is the file read.
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return std::optional<Key>{};
    return errno_error(ErrorContext::Open, path, errno);
  }
  struct stat info {};
  // Collects the outcome of all checks so that one place closes the descriptor on failure.
  Status trusted;
  if (::fstat(fd, &info) != 0) {
    trusted = errno_error(ErrorContext::Metadata, path, errno);
  } else if (!S_ISREG(info.st_mode)) {
    trusted =
        Error("Файл ключа защиты данных " + path_display(path) + " не является обычным файлом");
  } else {
    trusted = check_key_owner(info, path, "Файл ключа защиты данных");
    if (trusted.ok()) trusted = close_key_place(info, path, "Файл ключа защиты данных", 0600, fd);
  }
  if (!trusted.ok()) {
    ::close(fd);
    return std::move(trusted).error();
  }
  WipedText text;
  // Sized before reading, so the string never reallocates with key text inside. A written key
  // needs 65 bytes: 64 digits and a newline.
  text.text.resize(256);
  size_t filled = 0;
  for (;;) {
    ssize_t n = ::read(fd, text.text.data() + filled, text.text.size() - filled);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved first, because close may overwrite errno.
      int err = errno;
      ::close(fd);
      return errno_error(ErrorContext::Read, path, err);
    }
    if (n == 0) break;
    filled += static_cast<size_t>(n);
    if (filled == text.text.size()) break;
  }
  ::close(fd);
  auto key = key_from_hex(std::string_view(text.text).substr(0, filled));
  // Damage is an error, not nullopt, so a broken key file is not taken for a missing one.
  if (!key) {
    return Error("Файл ключа защиты данных " + path_display(path) +
                 " повреждён; удалите его и войдите снова");
  }
  return std::optional<Key>(*key);
}

// The key folder exists, is a real folder of this user and is closed to everyone else.
Status prepare_key_folder(const std::filesystem::path& folder) {
  std::error_code ec;
  // The result is ignored because the mkdir below fails and reports if the parent is still
  // missing. Only the last folder gets mode 0700.
  if (folder.has_parent_path()) std::filesystem::create_directories(folder.parent_path(), ec);
  // An existing entry is accepted here and examined by the checks that follow.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    return errno_error(ErrorContext::Create, folder, errno);
  }
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0)
    return errno_error(ErrorContext::Metadata, folder, errno);
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) {
    return Error("Папка ключа защиты данных " + path_display(folder) +
                 " не является папкой этого пользователя");
  }
  if ((info.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) {
    return errno_error(ErrorContext::Write, folder, errno);
  }
  return {};
}

// Creates the key file unless one exists; either way returns the key the file holds.
// The file appears whole or not at all: it is written aside and linked into place, and
// a concurrent creator's file wins over ours.
Result<Key> create_key_file(const std::filesystem::path& folder, const Key& key) {
  LAUNCHER_TRY(prepare_key_folder(folder));
  const auto path = folder / kDataKeyFileName;
  unsigned char suffix[8];
  RAND_bytes(suffix, sizeof suffix);
  // The temporary file sits in the key folder itself because a hard link cannot cross file
  // systems.
  const auto temp = folder / ("." + std::string(kDataKeyFileName) + "." +
                              hex_lower(suffix, sizeof suffix) + ".tmp");
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return errno_error(ErrorContext::Create, temp, errno);
  WipedText hex{hex_lower(key.data(), kKeySize) + "\n"};
  Status written = write_all(fd, hex.text);
  // Flushed before the link, so that after a crash the final name does not point to content that
  // never reached the disk.
  if (written.ok() && ::fsync(fd) != 0) written = Error::from_errno(errno);
  ::close(fd);
  if (!written.ok()) {
    ::unlink(temp.c_str());
    return Error::wrap(error_context_message(ErrorContext::Write, path_display(temp)),
                       std::move(written).error());
  }
  // Unlike rename, link does not replace an existing file. EEXIST means another creator was first,
  // and the read-back below returns that key instead of ours.
  if (::link(temp.c_str(), path.c_str()) != 0 && errno != EEXIST) {
    int err = errno;
    ::unlink(temp.c_str());
    return errno_error(ErrorContext::Create, path, err);
  }
  ::unlink(temp.c_str());
  // Flushing the folder makes the new name itself durable; this is best effort, and a failure does
  // not stop the key from being used.
  int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  LAUNCHER_TRY_ASSIGN(auto stored, read_key_file(path));
  if (!stored) return Error("Файл ключа защиты данных " + path_display(path) + " исчез");
  return *stored;
}

// ---- Key choice ----------------------------------------------------------------------

// The key to seal with: the service's, else the key file's, else a new one (kept in the
// service when it answers, else in the key file).
Result<Key> sealing_key(const DataProtectionOptions& options) {
  // Held from lookup to storage, so two threads on first use cannot each create a key.
  std::lock_guard lock(g_key_mutex);
  ServiceLookup service = service_lookup(options);
  if (service.answer == ServiceAnswer::Found) return service.key;

  auto folder = key_folder(options);
  if (folder.ok()) {
    // An unreadable or refused key file ends sealing with its error; a new key is made only when
    // there is no file.
    LAUNCHER_TRY_ASSIGN(auto from_file, read_key_file(*folder / kDataKeyFileName));
    if (from_file) return *from_file;
  }

  LAUNCHER_TRY_ASSIGN(Key fresh, random_key());
  if (service.answer == ServiceAnswer::Absent && service_store(options, fresh)) {
    // Reads the stored key back, so data is sealed only with a key the service really returns. If
    // it does not, the fresh key goes to the key file instead.
    ServiceLookup again = service_lookup(options);
    if (again.answer == ServiceAnswer::Found) return again.key;
  }
  // A missing folder matters only now, when the file is the last place left.
  if (!folder.ok()) return std::move(folder).error();
  return create_key_file(*folder, fresh);
}

// Every key that may open sealed bytes: the service's and the key file's.
Result<std::vector<Key>> opening_keys(const DataProtectionOptions& options) {
  std::lock_guard lock(g_key_mutex);
  std::vector<Key> keys;
  ServiceLookup service = service_lookup(options);
  if (service.answer == ServiceAnswer::Found) keys.push_back(service.key);
  auto folder = key_folder(options);
  if (folder.ok()) {
    auto from_file = read_key_file(*folder / kDataKeyFileName);
    if (!from_file.ok()) {
      // Trouble with the file is reported only when the service gave no key; otherwise that key is
      // still worth trying.
      if (keys.empty()) return std::move(from_file).error();
    } else if (*from_file && !(keys.size() == 1 && keys[0] == **from_file)) {
      keys.push_back(**from_file);
    }
  }
  return keys;
}

// ---- Sealing -------------------------------------------------------------------------

struct CipherContext {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  ~CipherContext() { EVP_CIPHER_CTX_free(ctx); }
};

std::string header() {
  std::string h(kMagic);
  h.push_back(static_cast<char>(kFormatVersion));
  return h;
}

Result<std::string> seal(const Key& key, std::string_view plain) {
  // OpenSSL takes lengths as int, so larger input would overflow the cast below.
  if (plain.size() > static_cast<size_t>(INT_MAX) - 64)
    return Error("Данные слишком велики для защиты");
  std::string out = header();
  // Sized once for everything, so the pointers taken into the buffer next stay valid.
  out.resize(kHeaderSize + kNonceSize + plain.size() + kTagSize);
  auto* nonce = reinterpret_cast<unsigned char*>(out.data() + kHeaderSize);
  auto* body = nonce + kNonceSize;
  // Fresh for each call: repeating a nonce under the same key breaks GCM's secrecy and its
  // authentication.
  if (RAND_bytes(nonce, static_cast<int>(kNonceSize)) != 1) {
    return Error("Не удалось защитить данные: нет источника случайных чисел");
  }
  CipherContext c;
  int len = 0;
  // The header goes in as additional authenticated data: it stays readable, but changing it makes
  // opening fail.
  const auto* aad = reinterpret_cast<const unsigned char*>(out.data());
  // The order matters: cipher first, then nonce length, then key and nonce, then header, then
  // text. GCM ciphertext is as long as the plain text, so the tag belongs at body + plain.size()
  // and can be fetched only after the final step.
  bool ok =
      c.ctx != nullptr &&
      EVP_EncryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
      EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1 &&
      EVP_EncryptInit_ex(c.ctx, nullptr, nullptr, key.data(), nonce) == 1 &&
      EVP_EncryptUpdate(c.ctx, nullptr, &len, aad, kHeaderSize) == 1 &&
      EVP_EncryptUpdate(c.ctx, body, &len, reinterpret_cast<const unsigned char*>(plain.data()),
                        static_cast<int>(plain.size())) == 1 &&
      EVP_EncryptFinal_ex(c.ctx, body + len, &len) == 1 &&
      EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_GET_TAG, kTagSize, body + plain.size()) == 1;
  if (!ok) return Error("Не удалось защитить данные: ошибка шифрования");
  return out;
}

// nullopt when the key does not open the bytes.
std::optional<std::string> open_with(const Key& key, std::string_view sealed) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(sealed.data());
  const auto* nonce = bytes + kHeaderSize;
  const auto* body = nonce + kNonceSize;
  // Needs at least 5 + 12 + 16 = 33 bytes or the subtraction wraps around; unprotect_data checks
  // this first. Exactly 33 bytes give an empty body.
  const size_t body_size = sealed.size() - kHeaderSize - kNonceSize - kTagSize;
  std::string plain(body_size, '\0');
  std::array<unsigned char, kTagSize> tag;
  std::copy(body + body_size, body + body_size + kTagSize, tag.begin());
  CipherContext c;
  int len = 0;
  // Mirrors the steps in seal. The expected tag must be set before the final call, since that call
  // does the verification.
  bool ok =
      c.ctx != nullptr &&
      EVP_DecryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
      EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1 &&
      EVP_DecryptInit_ex(c.ctx, nullptr, nullptr, key.data(), nonce) == 1 &&
      EVP_DecryptUpdate(c.ctx, nullptr, &len, bytes, kHeaderSize) == 1 &&
      EVP_DecryptUpdate(c.ctx, reinterpret_cast<unsigned char*>(plain.data()), &len, body,
                        static_cast<int>(body_size)) == 1 &&
      EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) == 1 &&
      EVP_DecryptFinal_ex(c.ctx, reinterpret_cast<unsigned char*>(plain.data()) + len, &len) == 1;
  if (!ok) {
    // The update step has already written decrypted bytes that failed verification; they are wiped
    // and not returned.
    OPENSSL_cleanse(plain.data(), plain.size());
    return std::nullopt;
  }
  return plain;
}

}  // namespace

// Looks at length and magic only, so a true result does not mean that the version is known or the
// data complete.
bool is_protected_data(std::string_view bytes) {
  return bytes.size() >= kHeaderSize && bytes.substr(0, kMagic.size()) == kMagic;
}

Result<std::string> protect_data(std::string_view plain) {
  auto key = sealing_key(current_options());
  if (!key.ok()) return Error::wrap("Нет ключа защиты данных", std::move(key).error());
  return seal(*key, plain);
}

Result<std::string> unprotect_data(std::string_view sealed) {
  if (!is_protected_data(sealed) || sealed.size() < kHeaderSize + kNonceSize + kTagSize) {
    return Error("Защищённые данные повреждены или в неизвестном формате");
  }
  // Checked before any key is sought, so an unknown version costs no Secret Service call.
  if (static_cast<unsigned char>(sealed[kMagic.size()]) != kFormatVersion) {
    return Error("Защищённые данные в неизвестной версии формата");
  }
  auto keys = opening_keys(current_options());
  if (!keys.ok()) {
    return Error::wrap("Не удалось открыть защищённые данные: нет ключа защиты данных",
                       std::move(keys).error());
  }
  if (keys->empty()) {
    return Error(
        "Не удалось открыть защищённые данные: у этого пользователя нет ключа защиты данных "
        "(данные защищены другим пользователем или на другой системе)");
  }
  // A wrong key and damaged bytes look the same here, as both fail the tag check; hence the final
  // error names both.
  for (const Key& key : *keys) {
    if (auto plain = open_with(key, sealed)) return std::move(*plain);
  }
  return Error(
      "Не удалось открыть защищённые данные: они защищены другим ключом (другого пользователя "
      "или системы) или повреждены");
}

void set_data_protection_notice(std::function<void(std::string)> sink) {
  std::lock_guard lock(g_notice_mutex);
  g_notice = std::move(sink);
}

ScopedDataProtectionOptions::ScopedDataProtectionOptions(DataProtectionOptions options) {
  std::lock_guard lock(g_options_mutex);
  // The earlier override is kept in the object, so scopes can nest as long as they end in reverse
  // order.
  previous_ = std::move(g_options_override);
  g_options_override = std::move(options);
}

ScopedDataProtectionOptions::~ScopedDataProtectionOptions() {
  std::lock_guard lock(g_options_mutex);
  g_options_override = std::move(previous_);
}

}  // namespace launcher::platform
