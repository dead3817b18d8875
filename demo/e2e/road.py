#!/usr/bin/env python3
"""The whole road of a player against the demo service, through the headless driver.

Starts the demo service with its env file beside a private copy of the driver (where the
launcher looks for one, and where no other env file can be), and goes: registration, sign-in with the one-time code, news, servers,
optional mods, the install of every server (file policies and player targeting checked on
disk), the launch of each of the three kinds of version document on the downloaded Java
runtime with the agent loaded, stop, an unchanged second install that downloads nothing,
and the next release of every server with its stale files removed.

Every wait is bounded; the first failure ends the run with a message and the tails of the
logs. Usage: road.py --driver PATH --demo PATH [--keep]
"""

import argparse
import json
import os
import queue
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

from demo_process import Failure, start_demo, stop_demo

GAME_RUNNING = "[demo-game] Игра идёт"
GAME_ERROR = "[demo-game] Ошибка"
AGENT_LOADED = "[demo-agent] Агент подключён"
LOADER_STARTED = "[demo-loader] Загрузчик"
TWO_FACTOR_MARKER = "TOTP_REQUIRED"


def step(text):
    print(f"[e2e] {text}", flush=True)


def check(condition, text):
    if not condition:
        raise Failure(text)


class Driver:
    """The launcher's command handler behind the driver's JSON lines."""

    def __init__(self, exe, data_home, env, cwd, stderr_path):
        self.stderr = open(stderr_path, "w", encoding="utf-8")
        self.proc = subprocess.Popen(
            [exe, "--data-home", data_home], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
            stderr=self.stderr, env=env, cwd=cwd, text=True, encoding="utf-8", bufsize=1)
        self.lock = threading.Condition()
        self.answers = {}
        self.events = []
        self.next_id = 1
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.proc.stdout:
            try:
                message = json.loads(line)
            except ValueError:
                continue
            with self.lock:
                if "event" in message:
                    self.events.append(message)
                else:
                    self.answers[message.get("id")] = message
                self.lock.notify_all()
        with self.lock:
            self.lock.notify_all()

    def request(self, cmd, args=None, timeout=60):
        """The answer: ("ok", value) or ("err", text)."""
        with self.lock:
            rid = self.next_id
            self.next_id += 1
        self.proc.stdin.write(json.dumps({"id": rid, "cmd": cmd, "args": args or {}}) + "\n")
        self.proc.stdin.flush()
        deadline = time.monotonic() + timeout
        with self.lock:
            while rid not in self.answers:
                left = deadline - time.monotonic()
                if left <= 0:
                    raise Failure(f"{cmd}: no answer within {timeout} s")
                if self.proc.poll() is not None:
                    raise Failure(f"{cmd}: the driver ended with status {self.proc.returncode}")
                self.lock.wait(min(left, 1.0))
            answer = self.answers.pop(rid)
        return ("ok", answer["ok"]) if "ok" in answer else ("err", answer.get("err"))

    def call(self, cmd, args=None, timeout=60):
        kind, value = self.request(cmd, args, timeout)
        if kind != "ok":
            raise Failure(f"{cmd} failed: {value}")
        return value

    def mark(self):
        with self.lock:
            return len(self.events)

    def logs(self, since=0):
        with self.lock:
            return [e["payload"] for e in self.events[since:] if e["event"] == "launcher://log"]

    def wait_for(self, predicate, since, timeout, what):
        """The first event from `since` on that satisfies `predicate`."""
        deadline = time.monotonic() + timeout
        with self.lock:
            seen = since
            while True:
                for event in self.events[seen:]:
                    result = predicate(event)
                    if result:
                        return event
                seen = len(self.events)
                left = deadline - time.monotonic()
                if left <= 0:
                    raise Failure(f"no {what} within {timeout} s")
                if self.proc.poll() is not None:
                    raise Failure(f"the driver ended while waiting for {what}")
                self.lock.wait(min(left, 1.0))

    def close(self):
        try:
            self.proc.stdin.close()
        except OSError:
            pass
        try:
            self.proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        self.stderr.close()


def http_json(url, method="GET"):
    request = urllib.request.Request(url, method=method, data=b"" if method == "POST" else None)
    with urllib.request.urlopen(request, timeout=10) as answer:
        return json.loads(answer.read().decode("utf-8"))


def folder_segment(name):
    """The launcher's folder name for a profile name."""
    kept = "".join(c if (c.isascii() and (c.isalnum() or c in "-._")) else "_" for c in name.strip())
    return re.sub("_+", "_", kept) or "default"


def driver_environment(work):
    """The caller's environment without anything that would point the driver elsewhere."""
    env = {k: v for k, v in os.environ.items()
           if not k.startswith(("LAUNCHER_", "VRK_", "NEWS_", "ASSEMBLY_", "SERVER_STATUS",
                                "DISCORD_", "DBUS_SESSION", "PLOVARK_"))}
    env["HOME"] = os.path.join(work, "home")
    os.makedirs(env["HOME"], exist_ok=True)
    return env


class Road:
    def __init__(self, driver, info, work):
        self.d = driver
        self.info = info
        self.url = info["url"]
        self.game_dir = os.path.join(work, "game")
        self.settings = None
        self.session = None
        self.account = next(a for a in info["accounts"] if "oneTimeCode" in a)
        self.servers = {}

    def instance(self, server, *parts):
        return os.path.join(self.game_dir, "instances", "servers",
                            folder_segment(server["name"]), *parts)

    def version_folder(self, server, *parts):
        return os.path.join(self.game_dir, "profiles", "servers",
                            folder_segment(server["name"]), *parts)

    def downloads(self):
        return http_json(self.url + "/demo/stats")["downloads"]

    def settings_and_registration(self):
        step("settings")
        settings = self.d.call("load_settings")
        settings.update({"gameDirectory": self.game_dir, "ramMb": 1024})
        self.d.call("save_settings", {"settings": settings})
        self.settings = self.d.call("load_settings")
        check(self.settings["gameDirectory"] == self.game_dir, "the settings were not saved")

        step("registration")
        kind, text = self.d.request("register", {"request": {
            "login": "NewPlayer", "email": "new@demo.plovark.local", "password": "short",
            "confirmPassword": "short"}})
        check(kind == "err" and "8" in text, f"a short password was not refused: {kind} {text}")
        self.d.call("register", {"request": {
            "login": "NewPlayer", "email": "new@demo.plovark.local", "password": "new-player-1",
            "confirmPassword": "new-player-1"}})
        kind, text = self.d.request("register", {"request": {
            "login": "newplayer", "email": "other@demo.plovark.local",
            "password": "new-player-1", "confirmPassword": "new-player-1"}})
        check(kind == "err" and "занято" in text, f"a taken name was not refused: {kind} {text}")

    def sign_in(self):
        step("sign-in with a one-time code")
        login = {"login": self.account["login"], "password": self.account["password"],
                 "remember": True}
        kind, text = self.d.request("login", {"request": login})
        check((kind, text) == ("err", TWO_FACTOR_MARKER), f"no request for a code: {kind} {text}")
        kind, text = self.d.request("login", {"request": dict(login, totpCode="000000")})
        check(kind == "err" and text != TWO_FACTOR_MARKER, f"a wrong code was accepted: {kind} {text}")
        result = self.d.call("login", {"request": dict(login, totpCode=self.account["oneTimeCode"])})
        self.session = result["session"]
        check(result["account"]["nickname"] == self.account["nickname"],
              f"signed in as {result['account']}")
        restored = self.d.call("restore_session")
        check(restored["profile"]["nickname"] == self.account["nickname"], "no stored session")

    def content(self):
        step("news")
        news = self.d.call("fetch_news")
        check(len(news) >= 3, f"{len(news)} news items")
        for item in news:
            check(item["images"] and all(i.startswith("data:image/") for i in item["images"]),
                  f"news item {item['id']} has no picture the page may show")

        step("servers")
        servers = self.d.call("fetch_servers")
        check(len(servers) == 3, f"{len(servers)} servers")
        online = [s for s in servers if s["online"]]
        check(len(online) == 2 and all(s["playersOnline"] and s["playersMax"] for s in online),
              f"online servers: {[(s['name'], s['online'], s['playersOnline']) for s in servers]}")
        check(all(s["imageUrl"].startswith("data:image/") for s in servers), "server pictures")
        shapes = {s["serverName"]: s["shape"] for s in self.info["servers"]}
        self.servers = {shapes[s["serverName"]]: s for s in servers}
        check(set(self.servers) == {"modern", "loader", "legacy"}, f"shapes {shapes}")

        step("optional mods")
        for shape, wanted in (("modern", ["minimap"]), ("loader", ["sounds", "shaders-lite"])):
            server = self.servers[shape]
            listing = self.d.call("fetch_assemblies", {"profile": server})
            ids = {m["id"] for m in listing["mods"]}
            check(set(wanted) <= ids, f"{server['name']} offers {ids}")
            self.d.call("save_assembly_selection", {"profile": server, "selected": wanted})
            listing = self.d.call("fetch_assemblies", {"profile": server})
            check(listing["selected"] == wanted, f"selection kept as {listing['selected']}")
        classic = self.d.call("fetch_assemblies", {"profile": self.servers["legacy"]})
        check({m["id"] for m in classic["mods"]} == {"shaders-lite", "classic-hud"},
              f"the classic server offers {[m['id'] for m in classic['mods']]}")

    def install(self, server, timeout=300):
        ready = self.d.call("install_profile", {"profile": server, "gameDirectory": self.game_dir},
                            timeout=timeout)
        check(ready["stage"] == "ready" and ready["percent"] == 100, f"install answered {ready}")
        return ready

    def expect_files(self, server, present=(), absent=(), base=None):
        base = base or (lambda *p: self.instance(server, *p))
        for path in present:
            check(os.path.isfile(base(*path.split("/"))), f"{server['name']}: {path} is missing")
        for path in absent:
            check(not os.path.exists(base(*path.split("/"))),
                  f"{server['name']}: {path} should not be there")

    def first_install(self):
        step("install of every server")
        for shape in ("modern", "loader", "legacy"):
            self.install(self.servers[shape])
        # The player is a moderator (role 3) without the VIP role.
        self.expect_files(
            self.servers["modern"],
            present=["mods/demo-core-1.0.jar", "mods/demo-minimap-2.3.jar",
                     "resourcepacks/plovark-textures.zip", "config/server/rules.cfg",
                     "config/server/events.cfg", "config/client-tweaks.cfg", "options.txt",
                     "config/keybinds.cfg", "config/staff/moderation.cfg"],
            absent=["config/local/graphics.cfg", "saves/README.txt", "crash-reports/README.txt",
                    "config/vip/vip-perks.cfg", "config/beta/beta-features.cfg",
                    "config/newcomer-tips.txt"])
        self.expect_files(
            self.servers["loader"],
            present=["mods/demo-fabric-api-0.92.jar", "mods/demo-core-1.0.jar",
                     "mods/demo-sounds-1.2.jar", "mods/demo-shaders-lite-1.0.jar",
                     "mods/config/shaders-lite.cfg", "config/fabric/loader.cfg", "options.txt"],
            absent=["config/user/hud.cfg", "config/vip/fabric-vip.cfg",
                    "config/staff/fabric-staff.cfg", "mods/demo-minimap-2.3.jar"])
        self.expect_files(
            self.servers["legacy"],
            present=["mods/demo-classic-tweaks-1.0.jar", "config/server/old-spawn.cfg",
                     "config/classic-keys.cfg"],
            absent=["config/local/video.cfg"])
        self.expect_files(
            self.servers["modern"],
            present=["versions/1.20.1/1.20.1.json", "versions/1.20.1/1.20.1.jar",
                     "libraries/ru/plovark/demo/demo-telemetry/1.0/demo-telemetry-1.0.jar"],
            base=lambda *p: self.version_folder(self.servers["modern"], *p))
        self.expect_files(
            self.servers["loader"],
            present=["versions/fabric-loader-0.15.11-1.20.1/fabric-loader-0.15.11-1.20.1.json",
                     "libraries/ru/plovark/demo/demo-loader/0.15.11/demo-loader-0.15.11.jar"],
            base=lambda *p: self.version_folder(self.servers["loader"], *p))

        # Files the player changed: install-once files stay as they are.
        with open(self.instance(self.servers["modern"], "config", "keybinds.cfg"), "a") as f:
            f.write("key_custom=K\n")

    def launch_all(self):
        for shape, runtime in (("modern", "java-modern"), ("loader", "java-modern"),
                               ("legacy", "java-legacy")):
            server = self.servers[shape]
            step(f"launch of {server['name']} ({shape} version document)")
            since = self.d.mark()
            self.d.call("launch_profile", {"request": {
                "profile": server, "session": self.session, "login": self.account["login"],
                "password": self.account["password"], "settings": self.settings}}, timeout=300)

            def running(event):
                if event["event"] != "launcher://log":
                    return False
                line = event["payload"]
                if GAME_ERROR in line or "[demo-agent] Ошибка" in line or "[demo-loader] Ошибка" in line:
                    raise Failure(f"the game refused to run: {line}")
                return GAME_RUNNING in line

            self.d.wait_for(running, since, 90, f"running game of {server['name']}")
            lines = self.d.logs(since)
            check(any(AGENT_LOADED in l and self.info["url"] in l for l in lines),
                  "the agent was not loaded with the demo's address")
            if shape == "loader":
                check(any(LOADER_STARTED in l for l in lines), "the loader did not start the game")
            check(not any("неподставленная метка" in l for l in lines),
                  f"a placeholder reached the game: {[l for l in lines if 'метка' in l]}")
            if shape != "legacy":
                check(any("[demo-game] Настройка журнала" in l and "client-1.12.xml" in l
                          for l in lines), "the game got no logging configuration")
            java_home = os.path.join(self.game_dir, "runtime", runtime)
            check(any("[demo-game] Java" in l and java_home in l for l in lines),
                  f"the game did not run on the downloaded runtime in {java_home}")
            check(not any(self.session["accessToken"] in l for l in lines),
                  "the access token reached the log")

            step(f"stop of {server['name']}")
            since = self.d.mark()
            self.d.call("stop_game")
            self.d.wait_for(lambda e: e["event"] == "game-state-change" and e["payload"] is False,
                            since, 30, "the game's end")

    def unchanged_install(self):
        step("second install of every server: nothing to download")
        before = self.downloads()
        for shape in ("modern", "loader", "legacy"):
            self.install(self.servers[shape])
        after = self.downloads()
        check(after == before, f"an unchanged install downloaded {after - before} files")
        with open(self.instance(self.servers["modern"], "config", "keybinds.cfg")) as f:
            check("key_custom=K" in f.read(), "an install-once file was replaced")

    def next_release(self):
        step("next release: stale files removed")
        check(http_json(self.url + "/demo/next-release", "POST")["changed"], "no next release")
        servers = {s["serverName"]: s for s in self.d.call("fetch_servers")}
        self.servers = {k: servers[v["serverName"]] for k, v in self.servers.items()}
        modern = self.servers["modern"]
        self.d.call("save_assembly_selection", {"profile": modern, "selected": []})
        with open(self.instance(modern, "options.txt"), encoding="utf-8") as f:
            options_before = f.read()
        for shape in ("modern", "loader", "legacy"):
            self.install(self.servers[shape])
        self.expect_files(
            modern,
            present=["mods/demo-core-1.1.jar", "config/client-tweaks.cfg", "options.txt"],
            absent=["mods/demo-core-1.0.jar", "config/server/events.cfg",
                    "mods/demo-minimap-2.3.jar"])
        with open(self.instance(modern, "options.txt"), encoding="utf-8") as f:
            check(f.read() == options_before, "an install-once file was rewritten")
        with open(self.instance(modern, "config", "server", "rules.cfg"), encoding="utf-8") as f:
            check("1.1.0" in f.read(), "a managed file was not updated")
        check(not os.path.exists(self.version_folder(
            modern, "libraries", "ru", "plovark", "demo", "demo-telemetry")),
              "a library the manifest dropped is still there")
        self.expect_files(self.servers["loader"], present=["mods/demo-fabric-api-0.93.jar"],
                          absent=["mods/demo-fabric-api-0.92.jar"])
        self.expect_files(self.servers["legacy"], present=["config/server/spawn.cfg"],
                          absent=["config/server/old-spawn.cfg"])


def tail(path, lines=40):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return "".join(f.readlines()[-lines:])
    except OSError:
        return ""


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--driver", required=True)
    parser.add_argument("--demo", required=True)
    parser.add_argument("--keep", action="store_true", help="keep the work folder")
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="plovark-e2e-")
    demo = driver = None
    started = time.monotonic()
    try:
        bin_dir = os.path.join(work, "bin")
        os.makedirs(bin_dir)
        driver_exe = shutil.copy2(args.driver, bin_dir)
        demo, info = start_demo(os.path.abspath(args.demo), work, bin_dir)
        step(f"demo service at {info['url']}, its env file {info['envFile']}")
        driver = Driver(driver_exe, os.path.join(work, "data"), driver_environment(work), work,
                        os.path.join(work, "driver.log"))
        road = Road(driver, info, work)
        road.settings_and_registration()
        road.sign_in()
        road.content()
        road.first_install()
        road.launch_all()
        road.unchanged_install()
        road.next_release()
        step(f"done in {time.monotonic() - started:.1f} s")
        return 0
    except Failure as failure:
        print(f"[e2e] FAILED: {failure}", file=sys.stderr)
        if driver:
            print("--- launcher log (last lines) ---", file=sys.stderr)
            print("\n".join(driver.logs()[-60:]), file=sys.stderr)
        print("--- demo service ---\n" + tail(os.path.join(work, "demo.log")), file=sys.stderr)
        args.keep = True
        return 1
    finally:
        if driver:
            driver.close()
        if demo:
            stop_demo(demo)
        if args.keep:
            print(f"[e2e] work folder kept: {work}", file=sys.stderr)
        else:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
