#!/usr/bin/python3
"""A player's whole road through the real launcher window, driven by WebKitWebDriver.

Starts the demo service, then the launcher with its automation switch through
WebKitWebDriver, and works the page as a player would: sign-in with the one-time code,
news, servers, an optional mod chosen (and still chosen after a page reload), Play
through install and launch to the running game, a reload while it runs, Stop, a setting
changed and saved together with the language, and sign-out. Screenshots of each screen
go to the artifacts folder. In automation mode the launcher writes its page's console to
standard output; an error there fails the run.

Every wait is on visible state and bounded. Exit status 77: skipped (no WebKitWebDriver
or Selenium on this machine).

Usage: launcher_e2e.py --launcher PATH --demo PATH --artifacts DIR [--keep]
(tests/e2e/CMakeLists.txt runs it as the CTest test launcher_e2e, labels gui and e2e)
"""

import argparse
import faulthandler
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

# The demo service's process, shared with the driver's road.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "demo",
                                "e2e"))
from demo_process import Failure, start_demo, stop_demo  # noqa: E402

SKIP = 77
try:
    from selenium import webdriver
    from selenium.common.exceptions import TimeoutException, WebDriverException
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
    from selenium.webdriver.remote.remote_connection import RemoteConnection
    from selenium.webdriver.support.ui import WebDriverWait
    from selenium.webdriver.webkitgtk.options import Options
except ImportError:
    print("python3-selenium is missing: end-to-end test skipped")
    sys.exit(SKIP)

DRIVER = shutil.which("WebKitWebDriver")
# The name the launcher's automation session reports (the product name).
BROWSER_NAME = "Plovark Launcher"
# Generous bounds for a loaded machine; the road itself takes seconds.
SHORT = 30
LONG = 240


STARTED = time.monotonic()


def step(text):
    print(f"[e2e {time.monotonic() - STARTED:5.1f} s] {text}", flush=True)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for_port(port, proc, limit=SHORT):
    end = time.monotonic() + limit
    while time.monotonic() < end:
        if proc.poll() is not None:
            raise Failure(f"WebKitWebDriver ended with status {proc.returncode}")
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=1):
                return
        except OSError:
            time.sleep(0.1)
    raise Failure(f"WebKitWebDriver does not listen on port {port}")


def launcher_environment(work):
    """The caller's environment without anything that would point the launcher elsewhere;
    its files, the game folder and the web view's caches stay in the work folder."""
    env = {k: v for k, v in os.environ.items()
           if not k.startswith(("LAUNCHER_", "VRK_", "NEWS_", "ASSEMBLY_", "SERVER_STATUS",
                                "DISCORD_", "PLOVARK_", "DBUS_SESSION", "XDG_"))}
    for name, folder in (("HOME", "home"), ("XDG_DATA_HOME", "data"),
                         ("XDG_CONFIG_HOME", "config"), ("XDG_CACHE_HOME", "cache")):
        env[name] = os.path.join(work, folder)
        os.makedirs(env[name], exist_ok=True)
    return env


class Window:
    """The launcher's main window through WebKitWebDriver."""

    def __init__(self, launcher, env, log_path):
        self.log_path = log_path
        self.log = open(log_path, "wb")
        port = free_port()
        # The launcher inherits the driver's output: its own log and the page's console.
        self.driver_proc = subprocess.Popen([DRIVER, f"--port={port}"], stdout=self.log,
                                            stderr=subprocess.STDOUT, env=env)
        wait_for_port(port, self.driver_proc)
        options = Options()
        options.binary_location = launcher
        options.add_argument("--automation")
        options.set_capability("browserName", BROWSER_NAME)
        # No command may hang the run.
        RemoteConnection.set_timeout(LONG)
        self.d = webdriver.Remote(command_executor=f"http://127.0.0.1:{port}", options=options)
        self.d.set_script_timeout(SHORT)

    def close(self):
        try:
            self.d.quit()
        except WebDriverException:
            pass
        self.driver_proc.terminate()
        try:
            self.driver_proc.wait(timeout=SHORT)
        except subprocess.TimeoutExpired:
            self.driver_proc.kill()
        self.log.close()

    # Page state

    def js(self, script, *args):
        return self.d.execute_script(script, *args)

    def wait(self, what, condition, timeout=SHORT, poll=0.1):
        try:
            return WebDriverWait(self.d, timeout, poll_frequency=poll).until(lambda d: condition())
        except TimeoutException:
            raise Failure(f"timed out after {timeout} s waiting for {what}") from None

    def visible(self, css):
        return self.js("const n = document.querySelector(arguments[0]);"
                       "return !!n && !n.closest('[hidden]') && n.getClientRects().length > 0;", css)

    def wait_visible(self, css, timeout=SHORT):
        self.wait(f"{css} to show", lambda: self.visible(css), timeout)
        return self.d.find_element(By.CSS_SELECTOR, css)

    def wait_hidden(self, css, timeout=SHORT):
        self.wait(f"{css} to hide", lambda: not self.visible(css), timeout)

    def text(self, css):
        return self.js("const n = document.querySelector(arguments[0]);"
                       "return n ? n.textContent.trim() : null;", css)

    def count(self, css):
        return self.js("return document.querySelectorAll(arguments[0]).length;", css)

    def phase(self):
        return self.js("const n = document.querySelector('.play-bar');"
                       "return n ? n.dataset.phase : null;")

    def click(self, css):
        self.wait_visible(css).click()

    def type_into(self, css, text, submit=False):
        field = self.wait_visible(css)
        field.clear()
        field.send_keys(text + (Keys.ENTER if submit else ""))

    def shot(self, folder, name, settle=True):
        # Screens as they settle: no entrance or fade still under way (a progress screen
        # is taken as it moves).
        running = "return document.getAnimations().filter(a => a.playState === 'running'" \
            " && a.effect.getTiming().iterations !== Infinity)" \
            ".map(a => (a.animationName || a.transitionProperty) + ' on '" \
            " + (a.effect.target.id || a.effect.target.className));"
        try:
            if settle:
                self.wait(f"the animations of {name} to end", lambda: not self.js(running), 5)
        except Failure:
            raise Failure(f"animations still running on {name}: {self.js(running)}") from None
        # A screenshot waits for the page's next paint, which a still page after a reload
        # does not give on its own: an invisible pixel moves for a few frames meanwhile.
        self.js("""
            const dot = document.createElement('div');
            dot.style.cssText = 'position:fixed;left:0;top:0;width:1px;height:1px;'
              + 'pointer-events:none;background:rgba(0,0,0,0.004);z-index:2147483647';
            document.body.append(dot);
            let frame = 0;
            const tick = () => {
              dot.style.transform = frame % 2 ? 'translateX(1px)' : 'none';
              if (++frame < 240) requestAnimationFrame(tick); else dot.remove();
            };
            tick();""")
        path = os.path.join(folder, f"{name}.png")
        self.d.save_screenshot(path)
        # The page fits the fixed window: the frame itself never scrolls.
        size = self.js("const e = document.scrollingElement;"
                       "return [e.scrollWidth, e.scrollHeight, innerWidth, innerHeight];")
        if size[0] > size[2] or size[1] > size[3]:
            raise Failure(f"the page is larger than the window on {name}: {size}")
        step(f"screenshot {path}")

    PROBE = "e2e console probe"

    def console_lines(self):
        with open(self.log_path, "rb") as f:
            lines = f.read().decode("utf-8", "replace").splitlines()
        return [line for line in lines if "CONSOLE" in line and "ERROR" in line]

    def console_errors(self):
        return [line for line in self.console_lines() if self.PROBE not in line]

    def check_console_is_read(self):
        """The page's console reaches the log: an error written on purpose shows up there."""
        self.js("console.error(arguments[0]);", self.PROBE)
        self.wait("the page's console in the launcher's output",
                  lambda: any(self.PROBE in line for line in self.console_lines()))

    def progress_lines(self):
        with open(self.log_path, "rb") as f:
            return sum(1 for line in f if line.startswith(b"[progress] "))

    def check_console(self):
        errors = self.console_errors()
        if errors:
            raise Failure("the page's console has errors:\n" + "\n".join(errors))

    def reload(self):
        self.d.refresh()
        self.wait("the page to start again", lambda: self.js(
            "return document.documentElement.classList.contains('ready');"), LONG)


class Road:
    def __init__(self, window, info, artifacts, data_home):
        self.w = window
        # Where the launcher keeps its files and, by default, the game.
        self.settings_file = os.path.join(data_home, ".plovark-launcher", "settings.json")
        self.game_dir = os.path.join(data_home, ".plovark")
        self.info = info
        self.artifacts = artifacts
        self.account = next(a for a in info["accounts"] if "oneTimeCode" in a)
        # The server whose optional mods the road chooses and plays.
        self.server = next(s["name"] for s in info["servers"] if s["shape"] == "modern")

    def texts_are_complete(self):
        step("every text of the page in both languages")
        missing = self.w.d.execute_async_script("""
            const done = arguments[arguments.length - 1];
            import('./i18n.js').then(({ dictionaries }) => {
              const ru = Object.keys(dictionaries.ru), en = Object.keys(dictionaries.en);
              const used = new Set();
              for (const n of document.querySelectorAll('[data-i18n]')) used.add(n.dataset.i18n);
              for (const a of ['title', 'placeholder', 'aria-label'])
                for (const n of document.querySelectorAll(`[data-i18n-${a}]`))
                  used.add(n.getAttribute(`data-i18n-${a}`));
              done([...ru.filter(k => !en.includes(k)), ...en.filter(k => !ru.includes(k)),
                    ...[...used].filter(k => !ru.includes(k))]);
            }, (e) => done(['import failed: ' + e]));
        """)
        if missing:
            raise Failure(f"texts missing in a language: {missing}")

    def sign_in(self):
        step("sign-in screen")
        self.w.wait("the page to start", lambda: self.w.js(
            "return document.documentElement.classList.contains('ready');"), LONG)
        self.w.wait_visible("#signin-form")
        self.w.check_console_is_read()
        self.texts_are_complete()
        self.w.shot(self.artifacts, "01-sign-in")

        step("registration: a taken name is refused in words, a new one is created")
        self.w.click("#to-register")
        self.w.wait_visible("#register-form")
        form = {"#register-login": "demo", "#register-email": "e2e@demo.plovark.local",
                "#register-password": "e2e-player-1", "#register-confirm": "e2e-player-1"}
        for css, text in form.items():
            self.w.type_into(css, text)
        self.w.click("#register-submit")
        self.w.wait_visible("#register-error")
        refusal = self.w.text("#register-error")
        if not refusal or refusal.startswith("{"):
            raise Failure(f"the refusal is not shown in words: {refusal!r}")
        self.w.type_into("#register-login", "E2EPlayer", submit=True)
        self.w.wait_visible("#signin-notice")
        if self.w.js("return document.getElementById('signin-login').value;") != "E2EPlayer":
            raise Failure("the sign-in form does not offer the new name")

        step("sign-in asks for the one-time code")
        self.w.type_into("#signin-login", self.account["login"])
        self.w.type_into("#signin-password", self.account["password"], submit=True)
        self.w.wait_visible("#code-form")
        if self.account["login"] not in (self.w.text("#code-subtitle") or ""):
            raise Failure("the code step does not name the account")

        step("a wrong code is refused in words")
        self.w.type_into("#code-input", "000000", submit=True)
        self.w.wait_visible("#code-error")
        refusal = self.w.text("#code-error")
        if not refusal or "TOTP" in refusal or refusal.startswith("{"):
            raise Failure(f"the refusal is not shown in words: {refusal!r}")

        step("the right code signs in")
        self.w.type_into("#code-input", self.account["oneTimeCode"], submit=True)
        self.w.wait_visible("#home-view", LONG)
        self.w.wait("the account's name in the title bar",
                    lambda: self.w.text("#account-name") == self.account["nickname"])

    def news(self):
        step("news")
        self.w.wait("three news items", lambda: self.w.count(".news-card") >= 3, LONG)
        self.w.wait("the news pictures", lambda: self.w.js(
            "const i = [...document.querySelectorAll('.news-cover-img')];"
            "return i.length > 0 && i.every(x => x.complete && x.naturalWidth > 0);"))
        self.w.click(".news-card")
        self.w.wait_visible("#news-dialog")
        self.w.wait("the item's pictures", lambda: self.w.js(
            "const i = [...document.querySelectorAll('.news-gallery-img')];"
            "return i.length > 0 && i.every(x => x.complete && x.naturalWidth > 0);"))
        self.w.shot(self.artifacts, "02-news")
        self.w.d.find_element(By.CSS_SELECTOR, "#news-dialog").send_keys(Keys.ESCAPE)
        self.w.wait_hidden("#news-dialog")

    def servers(self):
        step("servers")
        self.w.wait("three servers", lambda: self.w.count(".server-item") == 3, LONG)
        online = self.w.count(".server-item .server-status.online")
        if online != 2:
            raise Failure(f"{online} servers shown online, the demo has two")
        self.select_server()
        self.w.wait("the server's optional mods", lambda: self.w.count(".mod") > 0, LONG)
        self.w.shot(self.artifacts, "03-servers")

    def select_server(self):
        items = self.w.d.find_elements(By.CSS_SELECTOR, ".server-item")
        item = next((i for i in items if i.get_attribute("data-server") == self.server), None)
        if item is None:
            raise Failure(f"no server named {self.server}")
        item.click()
        self.w.wait("the chosen server's details",
                    lambda: self.w.text(".hero-title") == self.server)

    def optional_mod(self):
        step("an optional mod switched on, and still on after a reload")
        mod = self.w.js("const m = [...document.querySelectorAll('.mod')]"
                        ".find(m => !m.querySelector('.switch').checked);"
                        "return m ? m.dataset.mod : null;")
        if mod is None:
            raise Failure("every optional mod is already chosen")
        css = f'.mod[data-mod="{mod}"] .switch'
        self.w.click(f'.mod[data-mod="{mod}"]')
        self.w.wait("the choice to be saved", lambda: self.w.js(
            "const s = document.querySelector(arguments[0]); return s.checked && !s.disabled;", css))
        if self.w.visible(".mods .form-error"):
            raise Failure("saving the choice failed: " + self.w.text(".mods .form-error"))
        self.w.reload()
        self.w.wait_visible("#home-view", LONG)
        self.w.wait("the servers after the reload", lambda: self.w.count(".server-item") == 3, LONG)
        self.select_server()
        self.w.wait("the stored choice", lambda: self.w.js(
            "const s = document.querySelector(arguments[0]); return !!s && s.checked;", css), LONG)

    def play(self):
        step("play: install and launch with progress")
        # Counts how often the progress line is written, to see each event shown once.
        self.w.js("""
            window.progressWrites = 0;
            new MutationObserver((records) => {
              for (const r of records)
                if (r.target.classList && r.target.classList.contains('play-message'))
                  window.progressWrites++;
            }).observe(document.getElementById('server-detail'), { childList: true, subtree: true });""")
        progress_lines = self.w.progress_lines()
        self.w.click("#play-button")
        # The moment a progress event is on screen (the flow may be quick: poll often).
        self.w.wait("progress on screen", lambda: self.w.js(
            "const bar = document.querySelector('.play-bar');"
            "const p = document.querySelector('.play-percent');"
            "return ['install', 'launch', 'running'].includes(bar.dataset.phase)"
            " && (bar.dataset.phase === 'running' || (p && /[1-9]/.test(p.textContent)));"),
            LONG, poll=0.02)
        if self.w.phase() in ("install", "launch"):
            self.w.shot(self.artifacts, "04-progress", settle=False)
        self.w.wait("the game to run", lambda: self.w.phase() in ("running", "failed", "done"), LONG)
        if self.w.phase() != "running":
            raise Failure("the game did not start: " + (self.w.text(".play-info") or ""))
        # The launcher minimises itself while the game runs (a default setting); the player
        # brings it back, as setting the window's frame does.
        self.w.d.set_window_rect(width=1180, height=720)
        self.w.wait("the window to show again", lambda: self.w.js(
            "return document.visibilityState;") == "visible")
        if self.w.text("#play-button") != "Остановить":
            raise Failure(f"no Stop button while the game runs: {self.w.text('#play-button')!r}")
        self.w.shot(self.artifacts, "05-running")
        if not os.path.exists(os.path.join(self.artifacts, "04-progress.png")):
            raise Failure("no progress screenshot: the install and launch ended before one was seen")
        # Every event reaches the page four times (two names, two targets); shown once each,
        # the line is written about once per event, plus a few changes of phase.
        events = self.w.progress_lines() - progress_lines
        writes = self.w.js("return window.progressWrites;")
        if not events or writes > events + 10:
            raise Failure(f"{events} progress events were written {writes} times on the page")
        step(f"{events} progress events, the progress line written {writes} times")

        step("a page reload while the game runs keeps its Stop")
        self.w.reload()
        self.w.wait_visible("#home-view", LONG)
        self.w.wait("the servers after the reload", lambda: self.w.count(".server-item") == 3, LONG)
        self.select_server()
        self.w.wait("the running game after the reload", lambda: self.w.phase() == "running")

        step("stop")
        self.w.click("#play-button")
        self.w.wait("the game to end", lambda: self.w.phase() == "done", LONG)
        self.w.wait("Play to come back", lambda: self.w.text("#play-button") == "Играть")

        step("the server's files deleted after a confirmation")
        folders = [os.path.join(self.game_dir, part, "servers", self.server.replace(" ", "_"))
                   for part in ("profiles", "instances")]
        if not all(os.path.isdir(folder) for folder in folders):
            raise Failure(f"the installed folders are not where expected: {folders}")
        self.w.click("#delete-files")
        self.w.wait_visible("#confirm-dialog")
        self.w.click("#confirm-ok")
        self.w.wait_hidden("#confirm-dialog")
        self.w.wait("the deletion to be reported", lambda: self.w.text(".play-stage") == "Файлы удалены")
        left = [folder for folder in folders if os.path.exists(folder)]
        if left:
            raise Failure(f"the deletion left {left}")

    def settings(self):
        step("settings: memory and language changed and saved")
        self.w.click("#settings-button")
        self.w.wait_visible("#settings-dialog")
        self.w.shot(self.artifacts, "06-settings")
        auto = self.w.d.find_element(By.CSS_SELECTOR, "#settings-form input[name=autoRam]")
        if auto.is_selected():
            self.w.click("#settings-form input[name=autoRam] + .switch-text")
        memory = self.w.wait_visible("#memory-input")
        self.w.wait("the memory field to unlock", lambda: memory.is_enabled())
        memory.send_keys(Keys.CONTROL, "a")
        memory.send_keys("2048")
        self.w.click('#settings-form input[name=language][value=en] + span')
        self.w.click("#settings-save")
        self.w.wait_hidden("#settings-dialog")
        self.w.wait("the page in English", lambda: self.w.js(
            "return document.documentElement.lang;") == "en"
            and self.w.text("#servers-title span") == "Servers")

        step("the saved settings come back after a reload")
        self.w.reload()
        self.w.wait_visible("#home-view", LONG)
        if self.w.text("#servers-title span") != "Servers":
            raise Failure("the language did not stay English after the reload")
        self.w.click("#settings-button")
        self.w.wait_visible("#settings-dialog")
        values = self.w.js(
            "const f = document.getElementById('settings-form');"
            "return [f.elements.namedItem('autoRam').checked, f.elements.namedItem('ramMb').value];")
        if values != [False, "2048"]:
            raise Failure(f"the memory setting was not kept: {values}")
        self.w.d.find_element(By.CSS_SELECTOR, "#settings-dialog").send_keys(Keys.ESCAPE)
        self.w.wait_hidden("#settings-dialog")

        step("a settings file that cannot be read is said so, and fresh settings are saved")
        with open(self.settings_file, "w", encoding="utf-8") as f:
            f.write("{ not json")
        self.w.reload()
        self.w.wait_visible("#home-view", LONG)
        self.w.wait_visible("#settings-dot")
        self.w.click("#settings-button")
        self.w.wait_visible("#settings-broken")
        if not self.w.text("#settings-broken-text"):
            raise Failure("the broken settings file is not explained")
        self.w.type_into("#settings-game-directory", self.game_dir)
        self.w.click('#settings-form input[name=language][value=en] + span')
        self.w.click("#settings-save")
        self.w.wait_hidden("#settings-dialog")
        self.w.wait("the page in English", lambda: self.w.text("#servers-title span") == "Servers")
        with open(self.settings_file, encoding="utf-8") as f:
            saved = json.load(f)
        if saved.get("gameDirectory") != self.game_dir or saved.get("language") != "en":
            raise Failure(f"the fresh settings were not saved: {saved}")
        if self.w.visible("#settings-dot"):
            raise Failure("the settings still show as broken")

    def sign_out(self):
        step("sign-out")
        self.w.click("#account-button")
        self.w.click("#logout-button")
        self.w.wait_visible("#signin-form", LONG)
        if self.w.text("#signin-form .auth-title") != "Sign in":
            raise Failure("the sign-in screen is not in English")
        self.w.shot(self.artifacts, "07-signed-out")

    def run(self):
        for part in (self.sign_in, self.news, self.servers, self.optional_mod, self.play,
                     self.settings, self.sign_out):
            part()
            self.w.check_console()


def tail(path, lines=40, width=300):
    try:
        with open(path, "rb") as f:
            text = f.read().decode("utf-8", "replace").splitlines()[-lines:]
        return "\n".join(line if len(line) <= width else line[:width] + " …" for line in text)
    except OSError:
        return "(none)"


def main():
    # A hung step shows where it hangs (SIGUSR1), and the whole run is bounded.
    faulthandler.register(signal.SIGUSR1)
    faulthandler.dump_traceback_later(540, exit=True)
    parser = argparse.ArgumentParser()
    parser.add_argument("--launcher", required=True)
    parser.add_argument("--demo", required=True)
    parser.add_argument("--artifacts", required=True)
    parser.add_argument("--keep", action="store_true", help="keep the work folder")
    args = parser.parse_args()
    if DRIVER is None:
        print("WebKitWebDriver is missing (package webkit2gtk-driver): end-to-end test skipped")
        return SKIP

    artifacts = os.path.abspath(args.artifacts)
    os.makedirs(artifacts, exist_ok=True)
    for old in os.listdir(artifacts):
        if old.endswith(".png"):
            os.remove(os.path.join(artifacts, old))
    work = tempfile.mkdtemp(prefix="launcher-e2e-")
    demo = window = None
    started = time.monotonic()
    try:
        # A private copy of the launcher reads the demo's env file beside it, and no other.
        bin_dir = os.path.join(work, "bin")
        os.makedirs(bin_dir)
        launcher = shutil.copy2(os.path.abspath(args.launcher), os.path.join(bin_dir, "launcher"))
        demo, info = start_demo(os.path.abspath(args.demo), work, bin_dir)
        step(f"demo service at {info['url']}")
        env = launcher_environment(work)
        window = Window(launcher, env, os.path.join(work, "launcher.log"))
        Road(window, info, artifacts, env["XDG_DATA_HOME"]).run()
        step(f"done in {time.monotonic() - started:.0f} s")
        return 0
    except (Failure, WebDriverException) as failure:
        print(f"[e2e] FAILED: {failure}", file=sys.stderr)
        if window is not None:
            try:
                window.shot(artifacts, "failure")
            except WebDriverException:
                pass
        print("--- launcher ---\n" + tail(os.path.join(work, "launcher.log")), file=sys.stderr)
        print("--- demo service ---\n" + tail(os.path.join(work, "demo.log")), file=sys.stderr)
        return 1
    finally:
        if window is not None:
            window.close()
        if demo is not None:
            stop_demo(demo, SHORT)
        if args.keep:
            print(f"[e2e] work folder kept: {work}")
        else:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
