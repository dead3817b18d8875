// Version documents of every era, in the shape the game and its loaders publish them,
// through the real install and launch commands: a stand-in service on 127.0.0.1 publishes
// the documents, their files and a manifest, and a small Java program plays the game and
// its loaders, printing the command line it was started with.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "commands/command_fixture.h"
#include "flows/aux_jar.h"
#include "flows/java_runtime.h"
#include "flows/runtime_fixture.h"
#include "game/class_path.h"
#include "game/java_discovery.h"
#include "game/version_folders.h"
#include "platform/env_guard.h"
#include "shell/endpoints.h"
#include "support/local_http_server.h"

namespace launcher::commands {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using desktop::Answer;
using json = nlohmann::json;
using launcher::testing::read_file;
using launcher::testing::sha1_hex;
using launcher::testing::sha256_hex;
using launcher::testing::write_file;

// The folder comes from the build as a macro; each document is read from it as its version id plus
// ".json".
const fs::path kFixtures = VERSION_FIXTURES_DIR;

// A ZIP whose entries are stored as they are: enough for the JVM and for the natives
// extraction, without a compressor.
std::string stored_zip(const std::vector<std::pair<std::string, std::string>>& entries) {
  // The CRC-32 that ZIP prescribes, computed bit by bit without a table. The expression 0u - (crc
  // & 1u) is a mask: all ones when the lowest bit is set, so the polynomial is applied, and zero
  // otherwise. Empty content gives 0, since the start value is inverted at the end.
  auto crc32 = [](const std::string& bytes) {
    std::uint32_t crc = 0xffffffffu;
    for (unsigned char c : bytes) {
      crc ^= c;
      for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
  };
  // ZIP numbers are little-endian, so the low byte goes first whatever the host's byte order:
  // 0x0800 is written as 00 08.
  auto u16 = [](std::string& out, unsigned v) {
    out.push_back(static_cast<char>(v & 0xff));
    out.push_back(static_cast<char>((v >> 8) & 0xff));
  };
  // The low half goes first, for the same reason: 0x04034b50 becomes 50 4b 03 04, the "PK" mark at
  // the start of a local header.
  auto u32 = [&](std::string& out, std::uint32_t v) {
    u16(out, v & 0xffff);
    u16(out, v >> 16);
  };
  // Body collects each local header with its content, while directory collects the matching
  // central headers; they are joined only after the last entry.
  std::string body, directory;
  for (const auto& [name, content] : entries) {
    const std::uint32_t crc = crc32(content);
    const auto size = static_cast<std::uint32_t>(content.size());
    // Taken before the local header is appended, so it is the position of that header, 0 for the
    // first entry. The central header repeats it, and readers use it to find the entry.
    const auto offset = static_cast<std::uint32_t>(body.size());
    // Both headers share a run of fields in the same order, so one pass writes them and the
    // central one adds its own fields in between. Keeping them in one loop means checksum, sizes
    // and name cannot disagree.
    for (std::string* header : {&body, &directory}) {
      const bool central = header == &directory;
      u32(*header, central ? 0x02014b50 : 0x04034b50);
      if (central) u16(*header, 20);  // made by
      u16(*header, 20);               // needed to extract
      u16(*header, 0x0800);           // names are UTF-8
      u16(*header, 0);                // stored
      u16(*header, 0);                // time
      u16(*header, 0x21);             // date: 1980-01-01
      u32(*header, crc);
      // The compressed and the full size, which are equal because nothing is compressed.
      u32(*header, size);
      u32(*header, size);
      u16(*header, static_cast<unsigned>(name.size()));
      u16(*header, 0);  // extra
      if (central) {
        for (int i = 0; i < 3; ++i) u16(*header, 0);  // comment, disk, attributes
        u32(*header, 0);                              // external attributes
        u32(*header, offset);
      }
      *header += name;
    }
    // Content follows its local header directly; a central header has none.
    body += content;
  }
  // The directory begins where the body ends, and the closing record has to state that position.
  const auto directory_offset = static_cast<std::uint32_t>(body.size());
  std::string zip = body + directory;
  // The closing record, which readers look for from the end of the archive. The entry count
  // appears twice, for this disk and in total; both are 16 bits wide, which limits this writer to
  // 65535 entries.
  u32(zip, 0x06054b50);
  u16(zip, 0);
  u16(zip, 0);
  u16(zip, static_cast<unsigned>(entries.size()));
  u16(zip, static_cast<unsigned>(entries.size()));
  u32(zip, static_cast<std::uint32_t>(directory.size()));
  u32(zip, directory_offset);
  u16(zip, 0);
  return zip;
}

// The game and each loader: a main class that prints how it was started and where the
// game's own main class comes from.
constexpr const char* kMainTemplate = R"(package @PACKAGE@;

public class @CLASS@ {
  public static void main(String[] args) throws Exception {
    for (String a : java.lang.management.ManagementFactory.getRuntimeMXBean().getInputArguments())
      System.out.println("JVM:" + a);
    System.out.println("CP:" + System.getProperty("java.class.path"));
    System.out.println("MODULES:" + System.getProperty("jdk.module.path", ""));
    for (String a : args) System.out.println("ARG:" + a);
    System.out.println("MAIN:@PACKAGE@.@CLASS@");
    try {
      Class<?> game = Class.forName("net.minecraft.client.main.Main");
      System.out.println("GAME:" + new java.io.File(
          game.getProtectionDomain().getCodeSource().getLocation().toURI()).getPath());
    } catch (ClassNotFoundException e) {
      System.out.println("GAME:missing");
    }
    System.out.println("DONE");
  }
}
)";

// Its premain does nothing. The JVM calls that method before main, so the class must exist for a
// start with the agent to succeed.
constexpr const char* kAgentSource =
    "public class Agent { public static void premain(String arg) {} }\n";

// Jar file name beginnings of the loaders' libraries, and the main class each holds.
const std::map<std::string, std::string> kLoaderMains = {
    {"launchwrapper-", "net.minecraft.launchwrapper.Launch"},
    {"modlauncher-", "cpw.mods.modlauncher.Launcher"},
    {"bootstraplauncher-", "cpw.mods.bootstraplauncher.BootstrapLauncher"},
    {"fabric-loader-", "net.fabricmc.loader.impl.launch.knot.KnotClient"},
};
// The template above looks up this same class by name to report which jar it was loaded from, so
// the two spellings have to agree.
constexpr const char* kGameMain = "net.minecraft.client.main.Main";

// Turns a class name into its path in a jar: net.minecraft.client.main.Main becomes
// net/minecraft/client/main/Main.class. The JVM finds a class by exactly this path.
std::string class_entry(const std::string& main) {
  std::string path = main;
  for (char& c : path)
    if (c == '.') c = '/';
  return path + ".class";
}

// Class files by their path in a jar, compiled once for the whole suite.
const std::map<std::string, std::string>& classes() {
  // A function-local static is initialised once, on the first call, even if several threads arrive
  // together. If the compilation throws, it counts as not initialised and the next call tries
  // again.
  static const std::map<std::string, std::string> compiled = [] {
    launcher::testing::TempDir work;
    std::vector<std::string> mains{kGameMain};
    for (const auto& [prefix, main] : kLoaderMains) mains.push_back(main);
    std::string sources;
    for (const std::string& main : mains) {
      // Everything before the last dot is the package, the rest the class:
      // cpw.mods.modlauncher.Launcher splits into cpw.mods.modlauncher and Launcher.
      const size_t dot = main.rfind('.');
      std::string text = kMainTemplate;
      for (auto [from, to] : {std::pair{std::string("@PACKAGE@"), main.substr(0, dot)},
                              std::pair{std::string("@CLASS@"), main.substr(dot + 1)}}) {
        // Replaces until no occurrence is left. It ends because the inserted text does not contain
        // the placeholder itself.
        for (size_t at; (at = text.find(from)) != std::string::npos;)
          text.replace(at, from.size(), to);
      }
      // Dropping the six characters of ".class" and adding ".java" puts each source in the folder
      // that matches its package.
      const std::string source =
          "src/" + class_entry(main).substr(0, class_entry(main).size() - 6) + ".java";
      write_file(work / source, text);
      // Relative to the work folder, which is why the command changes there first; the quotes keep
      // each path one word for the shell.
      sources += " '" + source + "'";
    }
    write_file(work / "src/Agent.java", kAgentSource);
    const std::string command =
        "cd '" + work.path().string() + "' && javac -d out" + sources + " src/Agent.java";
    // Without class files no jar can be built, so a failed or absent javac stops the suite's tests
    // here instead of showing up later as a game that does not start.
    if (std::system(command.c_str()) != 0) throw std::runtime_error("javac failed");
    std::map<std::string, std::string> out;
    // Keys are relative to the output folder and use forward slashes, so they match what
    // class_entry() returns. Agent has no package and is found as plain "Agent.class".
    for (const auto& entry : fs::recursive_directory_iterator(work / "out")) {
      if (entry.is_regular_file())
        out[fs::relative(entry.path(), work / "out").generic_string()] = read_file(entry.path());
    }
    return out;
  }();
  return compiled;
}

// Builds a jar holding a single class. The lookup uses at(), so a main class that was not compiled
// throws instead of yielding an empty entry.
std::string jar_with_class(const std::string& main) {
  const std::string entry = class_entry(main);
  return stored_zip(
      {{"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\n\r\n"}, {entry, classes().at(entry)}});
}

// What the service serves for a library: a loader's jar with its main class, a natives
// jar with a native library of its system, or a jar that only names itself.
std::string library_bytes(const std::string& path) {
  // Decided by the file name alone: fabric-loader-0.14.21.jar matches a prefix and gets the
  // KnotClient class, whatever its version.
  const std::string file = fs::path(path).filename().string();
  for (const auto& [prefix, main] : kLoaderMains)
    if (file.starts_with(prefix)) return jar_with_class(main);
  if (file.find("natives-") != std::string::npos) {
    // In a Maven layout the file lies below artifact and version, so two steps up gives the
    // artifact: for org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1-natives-linux.jar it is lwjgl, and the
    // library inside becomes liblwjgl.so.
    const std::string artifact = fs::path(path).parent_path().parent_path().filename().string();
    const std::string library = file.find("linux") != std::string::npos ? "lib" + artifact + ".so"
                                : file.find("windows") != std::string::npos
                                    ? artifact + ".dll"
                                    : "lib" + artifact + ".dylib";
    // The entry below META-INF is there to be left out: the eras' expected natives do not list it,
    // so unpacking it would fail the comparison. The library's content names its jar.
    return stored_zip({{"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\n\r\n"},
                       {"META-INF/" + artifact + ".sha1", "signature"},
                       {library, "native code of " + file}});
  }
  // Writing the path into the jar gives each library bytes, and so digests, of its own; one served
  // in place of another would not match.
  return stored_zip(
      {{"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\n\r\n"}, {"library.txt", path}});
}

constexpr const char* kGameToken = "game-session-token-e1a5";
constexpr const char* kPlayerUuid = "0f0e0d0c0b0a09080706050403020100";

// The account service, the download host and the runtime and agent downloads, with the
// environment that points the launcher at them; set up before the launcher's state.
class EraService {
 public:
  // Registers the routes, starts the server and only then asks for its addresses, which go into
  // the environment. The launcher's state is built after this constructor, so whatever it reads
  // from these variables is already in place.
  EraService() {
    auto& s = server_.server();
    // An idle connection is let go after one second, so it does not occupy a server thread for
    // long.
    s.set_keep_alive_timeout(1);
    s.Post("/game-signin", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(
          json{{"session", {{"name", "Steve"}, {"uuid", kPlayerUuid}, {"accessToken", kGameToken}}}}
              .dump(),
          "application/json");
    });
    s.Post("/hwid", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("{}", "application/json");
    });
    // Serves both address spaces from one map. Requests are counted before the lookup, so an
    // attempt that ends in 404 counts too. The lock is needed because the server runs handlers on
    // its own threads while the test adds files.
    s.Get(R"(/(files|maven)/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      ++requests_[req.path];
      auto it = files_.find(req.path);
      if (it == files_.end()) {
        res.status = 404;
        return;
      }
      res.set_content(it->second, "application/octet-stream");
    });
    server_.start();

    env_.set("VRK_SIGNIN_URL", server_.url("/game-signin"));
    env_.set("LAUNCHER_HWID_URL", server_.url("/hwid"));
    env_.set("LAUNCHER_DEVICE_SEED", "version-eras-device");
    env_.set("DISCORD_CLIENT_ID", std::nullopt);
    env_.set(flows::kCustomJavaVariable, std::nullopt);
    serve("/files/jre.tar.gz", runtime_);
    // Both runtimes are answered with the same archive, so one digest fits both, and an era runs
    // on the installed JDK whichever runtime the launcher picks for it.
    for (auto [url, digest] :
         {std::pair{game::kModernRuntimeUrlVariable, flows::kModernRuntimeDigestVariable},
          std::pair{game::kLegacyRuntimeUrlVariable, flows::kLegacyRuntimeDigestVariable}}) {
      env_.set(url, server_.url("/files/jre.tar.gz"));
      env_.set(digest, sha256_hex(runtime_));
    }
    // Premain-Class has to name the class stored beside it, or the JVM refuses to start with the
    // agent. The blank line ends the manifest's main section.
    const std::string agent = stored_zip(
        {{"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\nPremain-Class: Agent\r\n\r\n"},
         {"Agent.class", classes().at("Agent.class")}});
    serve("/files/agent.jar", agent);
    // The agent served here ignores its argument, so it does not need anything to answer at this
    // address.
    env_.set(std::string(shell::kAgentUrlVariable), "http://127.0.0.1:1/auth");
    env_.set(std::string(flows::kAuxJarUrlVariable), server_.url("/files/agent.jar"));
    env_.set(std::string(flows::kAuxJarSha256Variable), sha256_hex(agent));
  }

  // Serves `bytes` at `path` (below /files or /maven) and answers its address.
  std::string serve(const std::string& path, std::string bytes) {
    // Serving a path again replaces its bytes; digests already published for the old ones would
    // then no longer fit.
    std::lock_guard lock(mutex_);
    files_[path] = std::move(bytes);
    return server_.url(path);
  }
  std::string url(const std::string& path) const { return server_.url(path); }
  // Indexing adds a zero for a path nobody asked for, which is the answer wanted but keeps this
  // method from being const.
  int requests(const std::string& path) {
    std::lock_guard lock(mutex_);
    return requests_[path];
  }

 private:
  launcher::testing::EnvGuard env_;
  // Runs the installed JDK, as a downloaded runtime's java would.
  const std::string runtime_ = flows::testing::runtime_archive("exec java \"$@\"");
  launcher::testing::LocalHttpServer server_;
  std::mutex mutex_;
  std::map<std::string, std::string> files_;
  std::map<std::string, int> requests_;
};

// One era: the chosen document and the one it inherits from, and what its launch needs.
struct Era {
  const char* name;
  // Order matters: the test takes the expected main class from the first document, and the one it
  // inherits from follows.
  std::vector<std::string> documents;  // the chosen one first
  // Without a value the profile gets no "loader" key at all.
  std::optional<std::string> loader;
  std::string game_version;
  std::string game_jar_of;                 // the version whose jar holds the game
  std::vector<std::string> natives;        // the natives folder's files
  // Looked up among all file names on the class path, so the version's own jar may be named as
  // well, as 1.7.10.jar is for Legacy.
  std::vector<std::string> libraries_in;   // jar names the class path must hold
  std::vector<std::string> libraries_out;  // older copies: neither installed nor used
  std::vector<std::string> not_for_host;   // jar names whose rules leave this host out
  std::string logging;                     // the logging configuration's id
  // Paths the server's manifest lists itself, with bytes of its own.
  std::vector<std::string> manifest_lists;
};

// GoogleTest prints a failing parameter through this operator; without it the message would show
// the object's raw bytes.
std::ostream& operator<<(std::ostream& out, const Era& era) {
  return out << era.name;
}

// A file that is absent or not valid JSON makes the parser throw, which fails the test at once.
json read_json(const fs::path& path) {
  std::ifstream in(path);
  return json::parse(in);
}

// The order of the bases carries meaning: EraService is constructed first, so the server runs and
// the environment is set before CommandFixture builds the launcher, and it is destroyed last.
// Swapping them would build the launcher before its addresses exist.
class EraLaunch : public EraService, public testing::CommandFixture {
 protected:
  EraLaunch() {
    // The optional mods' list is not part of this.
    state().endpoints.assemblies_url.clear();
  }

  // The space in the name is deliberate input: every path on the game's command line passes
  // through it, so an argument split at blanks would break the launch.
  fs::path game_dir() const { return dir() / "Game Folder"; }
  // Has to use the same name as profile(), since the tests look below this folder for what the
  // install wrote.
  fs::path version_dir() const { return game::version_dir_in_root(game_dir(), {"Era Server"}); }

  // The document as the service publishes it: every address points at the stand-in and
  // carries the SHA-1 and size of what is served there. Files the document gives no
  // address for are listed by the manifest, as the community's servers do.
  json publish(json document) {
    // Rewrites the document in place and returns it. Order matters inside: addresses, digests and
    // sizes are filled in first, and the document itself is listed last.
    const std::string id = document["id"];
    // Replaces address, SHA-1 and size together. The values in the fixture describe the real
    // downloads and would not match the bytes served here.
    auto publish_file = [&](json& file, const std::string& path, const std::string& bytes) {
      file["url"] = serve("/files/" + path, bytes);
      file["sha1"] = sha1_hex(bytes);
      file["size"] = bytes.size();
    };
    // A document without a client download of its own is left as it is.
    if (document.contains("downloads") && document["downloads"].contains("client"))
      publish_file(document["downloads"]["client"], "versions/" + id + "/client.jar",
                   jar_with_class(kGameMain));
    if (document.contains("logging") && document["logging"].contains("client")) {
      json& file = document["logging"]["client"]["file"];
      publish_file(file, "log_configs/" + file["id"].get<std::string>(),
                   "<Configuration status=\"WARN\"/>");
    }
    for (json& library : document["libraries"]) {
      // A null pointer marks the older form of a library, which has just a name and perhaps a
      // repository address instead of a "downloads" object.
      json* downloads = library.contains("downloads") ? &library["downloads"] : nullptr;
      if (downloads != nullptr && downloads->contains("artifact")) {
        json& artifact = (*downloads)["artifact"];
        const std::string path = artifact["path"];
        // An empty address means the document names the file without saying where to get it. The
        // entry stays unchanged, and the manifest supplies the bytes at the same path below
        // libraries.
        if (artifact["url"].get<std::string>().empty()) {
          listed_by_manifest("libraries/" + path, library_bytes(path));
        } else {
          publish_file(artifact, "libraries/" + path, library_bytes(path));
        }
      }
      // The natives of every system listed are served, not just the host's. A launcher that picked
      // a wrong one would therefore download it successfully, and the scan of the libraries folder
      // would find it.
      if (downloads != nullptr && downloads->contains("classifiers")) {
        for (auto& [classifier, file] : (*downloads)["classifiers"].items()) {
          const std::string path = file["path"];
          publish_file(file, "libraries/" + path, library_bytes(path));
        }
      }
      if (downloads == nullptr) {
        // The Maven layout derives the path from the name: com.google.guava:guava:15.0 gives
        // com/google/guava/guava/15.0/guava-15.0.jar.
        const std::string path = *game::maven_path(library["name"].get<std::string>());
        if (library.contains("url")) {
          // Only the repository's base address goes into the document; the launcher has to append
          // the path itself. These requests arrive below /maven/, which lets a test count them
          // apart from the others.
          library["url"] = url("/maven/");
          serve("/maven/" + path, library_bytes(path));
        } else {
          listed_by_manifest("libraries/" + path, library_bytes(path));
        }
      }
    }
    // Comes last because the digest must cover the text with all the rewritten addresses; listing
    // the document earlier would publish a version that differs from the one returned.
    manifest_.push_back(file_entry("versions/" + id + "/" + id + ".json", document.dump(2)));
    return document;
  }

  // The manifest identifies files by SHA-256, the documents by SHA-1. Its copies are served below
  // /files/manifest/, so they never replace what a document's own address delivers.
  json file_entry(const std::string& path, const std::string& bytes) {
    return {{"path", path},
            {"url", serve("/files/manifest/" + path, bytes)},
            {"sha256", sha256_hex(bytes)},
            {"size", bytes.size()}};
  }
  void listed_by_manifest(const std::string& path, const std::string& bytes) {
    manifest_.push_back(file_entry(path, bytes));
  }

  json profile(const Era& era) const {
    json profile = {{"name", "Era Server"},
                    {"serverName", "era"},
                    {"minecraftVersion", era.game_version},
                    {"manifestUrl", url("/files/manifest.json")}};
    if (era.loader) profile["loader"] = *era.loader;
    return profile;
  }

  // Publishes the era's documents and manifest, installs, launches and waits for the game.
  void install_and_launch(const Era& era, const std::function<void(json&)>& edit = {}) {
    // Puts the server's own files in the manifest under paths that a document also names, but with
    // different bytes, so the result shows which source won.
    for (const std::string& path : era.manifest_lists)
      listed_by_manifest(path, manifest_bytes(path));
    for (const std::string& id : era.documents) {
      json document = read_json(kFixtures / (id + ".json"));
      // The edit has to come before publish(), which computes the digest of the finished document.
      // Without an edit the function is empty and tests false.
      if (edit) edit(document);
      publish(std::move(document));
    }
    // Served only now, since each publish() call above adds entries to the list.
    serve("/files/manifest.json", json{{"version", "1"}, {"sync", {{"files", manifest_}}}}.dump());

    const Answer installed = call(
        "install_profile", {{"profile", profile(era)}, {"gameDirectory", game_dir().string()}});
    // A fatal assertion only leaves this function, not the test that called it, which is why the
    // callers wrap it in ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(installed.ok) << installed.text;
    const Answer launched =
        call("launch_profile",
             {{"request",
               {{"profile", profile(era)},
                {"session",
                 {{"accessToken", "launcher-token"}, {"expiresAtUnix", 0}, {"login", "steve"}}},
                {"login", "steve"},
                {"password", "pw"},
                {"settings",
                 {{"gameDirectory", game_dir().string()}, {"javaPath", ""}, {"ramMb", 1024}}}}}});
    ASSERT_EQ(launched, Answer::null()) << launched.text;
    // The launch command answers before the game has ended, so the log is polled. Both lines are
    // required: the program's own last line and the launcher's message that the game finished. If
    // either is still absent after 60 seconds, the whole log is shown.
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (!(has_line("[game] DONE") && has_line("Игра завершилась"))) {
      ASSERT_LT(std::chrono::steady_clock::now(), end) << log().text();
      std::this_thread::sleep_for(20ms);
    }
  }

  bool has_line(std::string_view part) const {
    for (const auto& line : log().lines())
      if (line.find(part) != std::string::npos) return true;
    return false;
  }
  // Unlike has_line(), which matches anywhere, this takes only lines that begin with the prefix
  // and returns them without it, in log order.
  std::vector<std::string> lines_with(std::string_view prefix) const {
    std::vector<std::string> found;
    for (const auto& line : log().lines())
      if (line.starts_with(prefix)) found.push_back(line.substr(prefix.size()));
    return found;
  }
  // Meant for facts printed exactly once. With none or several it returns a text such as "(0
  // lines)", which fails the caller's comparison and shows the count.
  std::string line_with(std::string_view prefix) const {
    const auto found = lines_with(prefix);
    return found.size() == 1 ? found[0] : "(" + std::to_string(found.size()) + " lines)";
  }

  // Differs from library_bytes() for the same path, so the installed file reveals whether it came
  // from the manifest or from the document's address.
  static std::string manifest_bytes(const std::string& path) {
    return stored_zip({{"manifest.txt", "the server's own " + path}});
  }

  json manifest_ = json::array();
};

class VersionEras : public EraLaunch, public ::testing::WithParamInterface<Era> {};

// Keeps empty parts: "a::b" gives three, and an empty text gives one empty part.
std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + 1)
    parts.push_back(text.substr(start, at - start));
  parts.push_back(text.substr(start));
  return parts;
}

// "group/artifact" and the classifier of a jar below the libraries folder: one version
// of each on the class path.
std::string library_identity(const fs::path& relative) {
  // For com/google/guava/guava/15.0/guava-15.0.jar the folders without the version are kept and
  // the first 10 characters of the file name, "guava-15.0", are cut, leaving
  // com/google/guava/guava/.jar. A natives jar keeps "-natives-linux.jar" at the end, so it does
  // not clash with the main jar of the same version.
  std::vector<std::string> parts;
  for (const auto& part : relative) parts.push_back(part.string());
  // Too short for group, artifact, version and file, so the whole path serves as the identity.
  if (parts.size() < 4) return relative.string();
  const std::string& artifact = parts[parts.size() - 3];
  const std::string& version = parts[parts.size() - 2];
  const std::string& file = parts.back();
  std::string identity;
  for (size_t i = 0; i + 2 < parts.size(); ++i) identity += parts[i] + "/";
  // The limit keeps substr() from throwing when the file name is shorter than artifact and version
  // together.
  return identity + file.substr(std::min(file.size(), artifact.size() + version.size() + 1));
}

TEST_P(VersionEras, TheCommandLineHasEverythingItsVersionNeeds) {
  const Era& era = GetParam();
  ASSERT_NO_FATAL_FAILURE(install_and_launch(era));
  const fs::path v = version_dir();
  // Read afresh from the fixture, so the expected main class does not depend on anything publish()
  // rewrote.
  const json chosen = read_json(kFixtures / (era.documents[0] + ".json"));

  // Started as the document says, every placeholder filled.
  EXPECT_EQ(line_with("[game] MAIN:"), chosen["mainClass"]);
  // Arguments for the JVM and the game, class path and module path are all searched, since a
  // document may put a placeholder in any of them.
  for (const char* prefix : {"[game] JVM:", "[game] ARG:", "[game] CP:", "[game] MODULES:"}) {
    for (const std::string& line : lines_with(prefix))
      EXPECT_EQ(line.find("${"), std::string::npos) << prefix << line;
  }
  EXPECT_FALSE(has_line("Неизвестные подстановки"));
  const std::vector<std::string> jvm = lines_with("[game] JVM:");
  auto has_jvm = [&](const std::string& arg) {
    return std::find(jvm.begin(), jvm.end(), arg) != jvm.end();
  };
  EXPECT_TRUE(has_jvm("-Djava.library.path=" + (v / "natives").string()));

  // The game's classes come from the jar of the version that has them.
  EXPECT_EQ(line_with("[game] GAME:"),
            (v / "versions" / era.game_jar_of / (era.game_jar_of + ".jar")).string());

  // One version of each library; the loader's pinned ones, not the game's older copies.
  const std::vector<std::string> class_path = split(line_with("[game] CP:"), ':');
  std::map<std::string, std::vector<std::string>> by_identity;
  std::set<std::string> names;
  for (const std::string& entry : class_path) {
    names.insert(fs::path(entry).filename().string());
    // A jar outside the libraries folder, such as the game's own, has a relative path starting
    // with ".." and is left out of the grouping, though its name was already recorded for the
    // checks below.
    const fs::path relative = fs::relative(entry, v / "libraries");
    if (!relative.empty() && *relative.begin() != "..")
      by_identity[library_identity(relative)].push_back(entry);
  }
  // More than one entry means that two versions of the same library are on the class path.
  for (const auto& [identity, entries] : by_identity)
    EXPECT_EQ(entries.size(), 1u) << identity << ": " << json(entries).dump();
  for (const std::string& name : era.libraries_in) EXPECT_EQ(names.count(name), 1u) << name;
  for (const std::string& name : era.libraries_out) EXPECT_EQ(names.count(name), 0u) << name;
  for (const std::string& name : era.not_for_host) EXPECT_EQ(names.count(name), 0u) << name;

  // The host's natives, unpacked without what their libraries exclude; no other system's
  // natives and no older copy of a library downloaded.
  std::vector<std::string> natives;
  // The stamp file lies in the same folder but is no native library, so it is skipped.
  for (const auto& entry : fs::recursive_directory_iterator(v / "natives")) {
    if (entry.is_regular_file() && entry.path().filename() != ".natives-stamp")
      natives.push_back(fs::relative(entry.path(), v / "natives").generic_string());
  }
  // Directory iteration has no fixed order, while the era lists its files sorted.
  std::sort(natives.begin(), natives.end());
  EXPECT_EQ(natives, era.natives);
  // Looks at the disk instead of the class path, because a jar that was downloaded needlessly but
  // not used would go unnoticed above.
  for (const auto& entry : fs::recursive_directory_iterator(v / "libraries")) {
    const std::string name = entry.path().filename().string();
    for (const char* other : {"natives-windows", "natives-osx", "natives-macos"})
      EXPECT_EQ(name.find(other), std::string::npos) << entry.path();
    for (const std::string& older : era.libraries_out) EXPECT_NE(name, older) << entry.path();
  }

  // What the manifest lists stands: its bytes, the document's copy never fetched.
  for (const std::string& path : era.manifest_lists) {
    EXPECT_EQ(read_file(v / path), manifest_bytes(path)) << path;
    // Cutting "libraries/" gives the path in the repository:
    // libraries/org/ow2/asm/asm/9.5/asm-9.5.jar was served at
    // /maven/org/ow2/asm/asm/9.5/asm-9.5.jar, and nobody may have asked for it.
    EXPECT_EQ(requests("/maven/" + path.substr(std::string("libraries/").size())), 0) << path;
  }

  // The publisher's logging configuration.
  const fs::path logging = v / "assets/log_configs" / era.logging;
  EXPECT_TRUE(fs::exists(logging));
  EXPECT_TRUE(has_jvm("-Dlog4j.configurationFile=" + logging.string())) << json(jvm).dump();
}

// Natives of the host this suite runs on (Linux on x86-64).
INSTANTIATE_TEST_SUITE_P(
    PublishedShapes, VersionEras,
    ::testing::Values(Era{"Legacy",
                          {"1.7.10"},
                          std::nullopt,
                          "1.7.10",
                          "1.7.10",
                          {"liblwjgl-platform.so"},
                          {"guava-15.0.jar", "lwjgl-2.9.1.jar", "1.7.10.jar"},
                          {},
                          {},
                          "client-1.7.xml",
                          {}},
                      Era{"RulesAndNatives",
                          {"1.16.5"},
                          std::nullopt,
                          "1.16.5",
                          "1.16.5",
                          {"liblwjgl.so"},
                          {"patchy-1.3.9.jar", "lwjgl-3.2.2.jar", "jopt-simple-5.0.3.jar"},
                          {},
                          {"lwjgl-3.2.1.jar"},
                          "client-1.12.xml",
                          {}},
                      Era{"Modern",
                          {"1.20.1"},
                          std::nullopt,
                          "1.20.1",
                          "1.20.1",
                          {"liblwjgl.so"},
                          {"logging-1.1.1.jar", "lwjgl-3.3.1.jar", "lwjgl-3.3.1-natives-linux.jar"},
                          {},
                          {},
                          "client-1.12.xml",
                          {}},
                      Era{"ForgeLaunchWrapper",
                          {"1.7.10-Forge10.13.4.1614-1.7.10", "1.7.10"},
                          "forge",
                          "1.7.10",
                          "1.7.10",
                          {"liblwjgl-platform.so"},
                          {"launchwrapper-1.12.jar", "forge-1.7.10-10.13.4.1614-1.7.10.jar",
                           "guava-17.0.jar", "commons-lang3-3.3.2.jar"},
                          {"guava-15.0.jar", "commons-lang3-3.1.jar"},
                          {},
                          "client-1.7.xml",
                          {}},
                      Era{"ForgeModLauncher",
                          {"1.16.5-forge-36.2.39", "1.16.5"},
                          "forge",
                          "1.16.5",
                          "1.16.5",
                          {"liblwjgl.so"},
                          {"modlauncher-8.1.3.jar", "forge-1.16.5-36.2.39.jar",
                           "jopt-simple-5.0.4.jar"},
                          {"jopt-simple-5.0.3.jar"},
                          {},
                          "client-1.12.xml",
                          {}},
                      Era{"ForgeModulePath",
                          {"1.20.1-forge-47.2.0", "1.20.1"},
                          "forge",
                          "1.20.1",
                          "1.20.1",
                          {"liblwjgl.so"},
                          {"bootstraplauncher-1.1.2.jar", "securejarhandler-2.1.10.jar",
                           "fmlloader-1.20.1-47.2.0.jar", "jopt-simple-5.0.4.jar"},
                          {},
                          {},
                          "client-1.12.xml",
                          {}},
                      Era{"Fabric",
                          {"fabric-loader-0.14.21-1.20.1", "1.20.1"},
                          "fabric",
                          "1.20.1",
                          "1.20.1",
                          {"liblwjgl.so"},
                          {"fabric-loader-0.14.21.jar", "intermediary-1.20.1.jar", "asm-9.5.jar"},
                          {},
                          {},
                          "client-1.12.xml",
                          {"libraries/org/ow2/asm/asm/9.5/asm-9.5.jar"}}),
    [](const ::testing::TestParamInfo<Era>& info) { return std::string(info.param.name); });

// A placeholder no launch value fills stays as written, and the log names it once.
TEST_F(EraLaunch, AnUnknownPlaceholderIsLoggedOncePerLaunch) {
  // The expectation lists stay empty because only publishing and launching use this era; none of
  // the parameterised checks run on it.
  const Era modern{"Modern", {"1.20.1"}, std::nullopt, "1.20.1", "1.20.1", {}, {}, {}, {}, "", {}};
  ASSERT_NO_FATAL_FAILURE(install_and_launch(modern, [](json& document) {
    // The same placeholder goes into both the JVM's and the game's arguments. That gives the
    // launcher two chances to report it, and only one report is accepted.
    document["arguments"]["jvm"].push_back("-Dexample.token=${example_token}");
    document["arguments"]["game"].push_back("--example");
    document["arguments"]["game"].push_back("${example_token}");
  }));
  const std::vector<std::string> jvm = lines_with("[game] JVM:");
  // The argument arrives literally, so the unknown part was neither emptied nor did it cause the
  // whole argument to be dropped.
  EXPECT_NE(std::find(jvm.begin(), jvm.end(), "-Dexample.token=${example_token}"), jvm.end());
  const std::vector<std::string> args = lines_with("[game] ARG:");
  EXPECT_NE(std::find(args.begin(), args.end(), "${example_token}"), args.end());
  std::vector<std::string> logged;
  for (const auto& line : log().lines())
    if (line.find("Неизвестные подстановки") != std::string::npos) logged.push_back(line);
  // One line for the whole launch, not one for each argument list.
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_NE(logged[0].find("${example_token}"), std::string::npos) << logged[0];
  // The first and the last position being equal means the name occurs only once within that line.
  EXPECT_EQ(logged[0].find("${example_token}"), logged[0].rfind("${example_token}")) << logged[0];
}

}  // namespace
}  // namespace launcher::commands
