#!/usr/bin/env python3
"""The launcher's benchmarks, run through the programs a player runs.

Each figure is the median of interleaved runs of the launcher and of its anchor, printed
as a ratio with its goal. scripts/bench.sh builds everything and calls this script; see
the README for what each figure means.
"""

import argparse
import hashlib
import json
import os
import queue
import random
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

PARALLELISM = max(8, min(32, 2 * (os.cpu_count() or 4)))


def log(text):
    print(text, file=sys.stderr, flush=True)


def load_text():
    one, five, fifteen = os.getloadavg()
    return f"load {one:.2f} {five:.2f} {fifteen:.2f}"


class Measured:
    """Wall seconds, CPU seconds (user + system) and peak resident MiB of one child."""

    def __init__(self, wall, cpu, rss_mib):
        self.wall, self.cpu, self.rss_mib = wall, cpu, rss_mib


GNU_TIME = "/usr/bin/time" if os.path.exists("/usr/bin/time") else None


def run_measured(argv, stdin=None, stdout=None, stderr=None, env=None, cwd=None):
    """Runs `argv` to its end. The peak memory comes from GNU time around it: a child of this
    script starts as a copy of it, and its peak would be this script's own."""
    rss_file = None
    if GNU_TIME:
        handle, rss_file = tempfile.mkstemp(prefix="rss-")
        os.close(handle)
        argv = [GNU_TIME, "-f", "%M", "-o", rss_file, *argv]
    start = time.perf_counter()
    proc = subprocess.Popen(argv, stdin=subprocess.PIPE if stdin is not None else subprocess.DEVNULL,
                            stdout=stdout or subprocess.DEVNULL, stderr=stderr or subprocess.DEVNULL,
                            env=env, cwd=cwd)
    if stdin is not None:
        proc.stdin.write(stdin)
        proc.stdin.close()
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    proc.returncode = os.waitstatus_to_exitcode(status)
    rss_kib = usage.ru_maxrss
    if rss_file:
        with open(rss_file) as f:
            words = f.read().split()
        os.remove(rss_file)
        rss_kib = int(words[-1]) if words and words[-1].isdigit() else rss_kib
    if proc.returncode != 0:
        raise RuntimeError(f"{argv[-1] if rss_file else argv[0]} ended with status {proc.returncode}")
    return Measured(wall, usage.ru_utime + usage.ru_stime, rss_kib / 1024)


def median(values):
    return statistics.median(values)


# ---------------------------------------------------------------------------------------
# Files served, the test CA and the server


def write_tree(root, count, size_of, seed):
    """`count` files of random bytes under root; answers (relative path, size, sha256)."""
    rng = random.Random(seed)
    pool = rng.randbytes(16 << 20)
    files = []
    for i in range(count):
        rel = f"files/g{i % 97}/f{i}.bin"
        size = size_of(rng)
        start = rng.randrange(0, len(pool) - size)
        data = pool[start:start + size]
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        files.append((rel, size, hashlib.sha256(data).hexdigest()))
    return files


def write_manifest(path, files, base_url):
    entries = [{"path": rel, "url": f"{base_url}/{rel}", "sha256": digest, "size": size}
               for rel, size, digest in files]
    with open(path, "w") as f:
        json.dump({"version": "bench", "sync": {"files": entries}}, f)


def make_ca(work):
    """A test CA and a server certificate for 127.0.0.1, and a CA bundle: the system's
    bundle with the test CA added, as a machine that trusts it would have."""
    ca_key, ca_crt = f"{work}/ca.key", f"{work}/ca.crt"
    key, csr, crt = f"{work}/server.key", f"{work}/server.csr", f"{work}/server.crt"
    ext = f"{work}/server.ext"
    quiet = dict(stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                    "-subj", "/CN=launcher bench CA", "-keyout", ca_key, "-out", ca_crt], **quiet)
    subprocess.run(["openssl", "req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1",
                    "-keyout", key, "-out", csr], **quiet)
    with open(ext, "w") as f:
        f.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n")
    subprocess.run(["openssl", "x509", "-req", "-in", csr, "-CA", ca_crt, "-CAkey", ca_key,
                    "-CAcreateserial", "-days", "2", "-extfile", ext, "-out", crt], **quiet)
    bundle = f"{work}/ca-bundle.crt"
    with open(bundle, "wb") as out:
        for system in ("/etc/ssl/certs/ca-certificates.crt",):
            if os.path.exists(system):
                with open(system, "rb") as f:
                    out.write(f.read())
        with open(ca_crt, "rb") as f:
            out.write(f.read())
    return key, crt, bundle


class Nginx:
    """Debian's nginx serving `root` on 127.0.0.1 over HTTP and HTTPS, with fixed answers
    for the account-service requests, and an access log of connection numbers."""

    def __init__(self, work, root, key, crt, http_port, https_port):
        self.work, self.http_port, self.https_port = work, http_port, https_port
        self.access_log = f"{work}/connections.log"
        for d in ("tmp", "logs"):
            os.makedirs(f"{work}/{d}", exist_ok=True)
        signin = json.dumps({"session": {"name": "Steve", "uuid": "0" * 32,
                                         "accessToken": "bench-token"}})
        conf = f"""
worker_processes 4;
daemon off;
pid {work}/nginx.pid;
error_log {work}/logs/error.log warn;
events {{ worker_connections 4096; }}
http {{
  access_log off;
  log_format conn '$connection $scheme';
  client_body_temp_path {work}/tmp/body;
  proxy_temp_path {work}/tmp/proxy;
  fastcgi_temp_path {work}/tmp/fastcgi;
  uwsgi_temp_path {work}/tmp/uwsgi;
  scgi_temp_path {work}/tmp/scgi;
  sendfile on;
  tcp_nopush on;
  keepalive_requests 1000000;
  keepalive_timeout 120s;
  types {{ application/json json; application/octet-stream bin jar; }}
  default_type application/octet-stream;
  ssl_session_cache shared:bench:10m;
  ssl_protocols TLSv1.2 TLSv1.3;
  server {{
    listen 127.0.0.1:{http_port} reuseport;
    listen 127.0.0.1:{https_port} ssl reuseport;
    ssl_certificate {crt};
    ssl_certificate_key {key};
    root {root};
    access_log {self.access_log} conn;
    location = /api/assemblies {{ default_type application/json; return 200 '[]'; }}
    location = /api/signin {{ default_type application/json; return 200 '{signin}'; }}
    location = /api/hwid {{ default_type application/json; return 200 '{{}}'; }}
  }}
}}
"""
        self.conf = f"{work}/nginx.conf"
        with open(self.conf, "w") as f:
            f.write(conf)
        self.proc = subprocess.Popen(["nginx", "-c", self.conf, "-p", work],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.time() + 10
        import socket
        while True:
            try:
                socket.create_connection(("127.0.0.1", http_port), timeout=1).close()
                break
            except OSError:
                if time.time() > deadline or self.proc.poll() is not None:
                    raise RuntimeError("nginx did not start; see " + work + "/logs/error.log")
                time.sleep(0.05)

    def url(self, tls):
        return f"https://127.0.0.1:{self.https_port}" if tls else f"http://127.0.0.1:{self.http_port}"

    def connections_since(self, offset):
        """Distinct connections in the access log after byte `offset`."""
        with open(self.access_log) as f:
            f.seek(offset)
            return len({line.split()[0] for line in f if line.strip()})

    def log_size(self):
        return os.path.getsize(self.access_log) if os.path.exists(self.access_log) else 0

    def stop(self):
        self.proc.send_signal(signal.SIGQUIT)
        try:
            self.proc.wait(10)
        except subprocess.TimeoutExpired:
            self.proc.kill()


# ---------------------------------------------------------------------------------------
# The launcher's install through the headless driver


class Driver:
    def __init__(self, build, nginx, aux_jar_sha):
        self.exe = f"{build}/src/programs/launcher-driver"
        self.nginx, self.aux_jar_sha = nginx, aux_jar_sha

    def env(self, tls, ca_bundle):
        env = dict(os.environ)
        base = self.nginx.url(tls)
        env.update({
            "ASSEMBLY_LIST_URL": f"{base}/api/assemblies",
            "LAUNCHER_AUX_JAR_URL": f"{base}/aux.jar",
            "LAUNCHER_AUX_JAR_SHA256": self.aux_jar_sha,
            "VRK_SIGNIN_URL": f"{base}/api/signin",
            "LAUNCHER_HWID_URL": f"{base}/api/hwid",
            "DISCORD_CLIENT_ID": "",
        })
        if ca_bundle:
            env["CURL_CA_BUNDLE"] = ca_bundle
        return env

    def install(self, work, name, manifest, tls, ca_bundle, game_dir=None):
        """One install_profile through a fresh driver; answers (Measured, output path)."""
        data_home = f"{work}/data-{name}"
        game_dir = game_dir or f"{work}/game-{name}"
        out_path, err_path = f"{work}/out-{name}.jsonl", f"{work}/err-{name}.log"
        request = {"id": 1, "cmd": "install_profile",
                   "args": {"profile": {"name": "Bench", "serverName": "bench",
                                        "manifestUrl": f"{self.nginx.url(tls)}/{manifest}"},
                            "gameDirectory": game_dir}}
        with open(out_path, "wb") as out, open(err_path, "wb") as err:
            m = run_measured([self.exe, "--data-home", data_home],
                             stdin=(json.dumps(request) + "\n").encode(), stdout=out, stderr=err,
                             env=self.env(tls, ca_bundle))
        answer = None
        with open(out_path) as f:
            for line in f:
                if line.startswith('{"id":1,'):
                    answer = json.loads(line)
        if answer is None or "ok" not in answer:
            raise RuntimeError(f"install {name} failed: {answer} (see {err_path})")
        return m, out_path


def version_folder(game_dir):
    return os.path.join(game_dir, "profiles", "servers", "Bench")


def check_unchanged_output(out_path, count):
    """The re-install reported every file: one progress event per file under each name,
    the file counts rising, and the log lines in the order they were written."""
    seen = {}
    done = []
    for line in open(out_path):
        if not line.startswith('{"event"'):
            continue
        event = json.loads(line)
        seen[event["event"]] = seen.get(event["event"], 0) + 1
        if event["event"] == "launcher://progress":
            message = event["payload"].get("status") or ""
            if message.startswith("Файл "):
                done.append(int(message.split()[1]))
    files = sorted(set(done))
    if files != list(range(1, count + 1)):
        raise RuntimeError(f"the re-install reported {len(files)} of {count} files")
    return seen


# ---------------------------------------------------------------------------------------


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--work", default=None)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--cold-files", type=int, default=3000)
    parser.add_argument("--cold-mib", type=int, default=306)
    parser.add_argument("--unchanged-files", type=int, default=10000)
    parser.add_argument("--hash-mib", type=int, default=1024)
    parser.add_argument("--only", default="", help="comma list: unchanged,cold,hash,launch,window")
    args = parser.parse_args()
    only = set(filter(None, args.only.split(",")))
    want = lambda name: not only or name in only

    work = args.work or tempfile.mkdtemp(prefix="launcher-bench-")
    os.makedirs(work, exist_ok=True)
    # nginx's workers run as another user: they must reach the served files.
    os.chmod(work, 0o755)
    log(f"work folder {work}; {load_text()}")
    rows = []

    served = f"{work}/served"
    os.makedirs(served, exist_ok=True)
    # The auxiliary jar is a real Java agent, so that a launch loads it as it loads the
    # launcher's own; without a JDK the installs get an empty jar and the launch is skipped.
    java = build_bench_java(work)
    if java:
        shutil.copy(java["agent"], f"{served}/aux.jar")
    else:
        with open(f"{served}/aux.jar", "wb") as f:
            f.write(b"PK\x05\x06" + b"\0" * 18)
    with open(f"{served}/aux.jar", "rb") as f:
        aux_jar_sha = hashlib.sha256(f.read()).hexdigest()
    key, crt, bundle = make_ca(work)
    nginx = Nginx(f"{work}/nginx", served, key, crt, 18480, 18443)
    driver = Driver(args.build, nginx, aux_jar_sha)
    try:
        print(f"# {load_text()}, parallelism {PARALLELISM}, {args.runs} runs per figure")
        if want("unchanged"):
            rows += bench_unchanged(args, work, served, nginx, driver)
        if want("cold"):
            rows += bench_cold(args, work, served, nginx, driver, bundle)
        if want("hash"):
            rows += bench_hash(args, work)
        if want("launch"):
            rows += bench_launch(args, work, driver, java)
        if want("window"):
            rows += bench_window(args, work)
    finally:
        nginx.stop()
    print(f"# {load_text()}")
    for row in rows:
        print(row)


def bench_unchanged(args, work, served, nginx, driver):
    log(f"unchanged: {args.unchanged_files} files")
    tree = f"{served}/small"
    files = write_tree(tree, args.unchanged_files, lambda r: 512 + r.randrange(1024), 11)
    write_manifest(f"{served}/small.json", files, nginx.url(False) + "/small")
    game = f"{work}/game-small"
    driver.install(work, "small-first", "small.json", False, None, game_dir=game)
    walk_dir = version_folder(game)
    ours, find = [], []
    for i in range(args.runs):
        m, out = driver.install(work, f"small-{i}", "small.json", False, None, game_dir=game)
        ours.append(m.wall)
        start = time.perf_counter()
        subprocess.run(["find", walk_dir, "-type", "f", "-printf", "%s %T@\n"], check=True,
                       stdout=subprocess.DEVNULL)
        find.append(time.perf_counter() - start)
    check_unchanged_output(out, len(files))
    o, f = median(ours), median(find)
    return [f"unchanged re-install of {len(files)} files: {o*1e3:.0f} ms, find {f*1e3:.0f} ms, "
            f"ratio {o/f:.2f} (goal <= 3)"]


def bench_cold(args, work, served, nginx, driver, bundle):
    mean = args.cold_mib * (1 << 20) // args.cold_files
    log(f"cold: {args.cold_files} files, about {args.cold_mib} MiB")
    tree = f"{served}/big"
    files = write_tree(tree, args.cold_files,
                       lambda r: max(1, int(r.expovariate(1 / mean))) if False else
                       r.randrange(mean // 4, mean * 7 // 4), 12)
    total = sum(s for _, s, _ in files)
    for tls in (False, True):
        write_manifest(f"{served}/big{'-tls' if tls else ''}.json", files,
                       nginx.url(tls) + "/big")
    http, https, conns, tls_conns, curl_runs, xmcl_runs = [], [], [], [], [], []
    xmcl = install_xmcl(args.build)
    for i in range(args.runs):
        offset = nginx.log_size()
        m, _ = driver.install(work, f"big-http-{i}", "big.json", False, None)
        http.append(m)
        conns.append(nginx.connections_since(offset))
        offset = nginx.log_size()
        m, _ = driver.install(work, f"big-https-{i}", "big-tls.json", True, bundle)
        https.append(m)
        tls_conns.append(nginx.connections_since(offset))
        curl_runs.append(curl_then_sha256sum(work, f"curl-{i}", nginx, files))
        if xmcl:
            xmcl_runs.append(xmcl_then_sha256sum(work, f"xmcl-{i}", xmcl, f"{served}/big.json",
                                                 files))
        for name in (f"big-http-{i}", f"big-https-{i}"):
            shutil.rmtree(f"{work}/game-{name}", ignore_errors=True)
    hw, hc = median([m.wall for m in http]), median([m.cpu for m in http])
    sw, sc = median([m.wall for m in https]), median([m.cpu for m in https])
    cw = median(curl_runs)
    rss = max(m.rss_mib for m in http + https)
    return [
        f"connections for {len(files)} files at parallelism {PARALLELISM}: http {median(conns):.0f}, "
        f"https {median(tls_conns):.0f} (goal <= {PARALLELISM})",
        f"cold install over https against http: {sw:.2f} s against {hw:.2f} s, ratio {sw/hw:.2f} "
        f"(goal <= 1.5); CPU {sc:.2f} s against {hc:.2f} s, ratio {sc/hc:.2f} (goal <= 2)",
        f"cold install of {len(files)} files, {total / (1 << 20):.0f} MiB against curl --parallel-max 16 "
        f"then sha256sum: {hw:.2f} s against {cw:.2f} s, ratio {hw/cw:.2f} (goal <= 0.4)",
        f"peak memory of the install: {rss:.0f} MiB (goal < 100); median http "
        f"{median([m.rss_mib for m in http]):.0f} MiB, https {median([m.rss_mib for m in https]):.0f} MiB",
    ] + ([f"cold install against @xmcl/file-transfer (undici) at parallelism {PARALLELISM}, then "
          f"sha256sum: {hw:.2f} s against {median([m.wall for m in xmcl_runs]):.2f} s, ratio "
          f"{hw/median([m.wall for m in xmcl_runs]):.2f} (goal <= 0.3); peak memory {rss:.0f} MiB "
          f"against {max(m.rss_mib for m in xmcl_runs):.0f} MiB"] if xmcl_runs else
         ["cold install against @xmcl/file-transfer: skipped, " + XMCL_MISSING[0]])


def bench_hash(args, work):
    """sha256_file against sha256sum and openssl dgst -sha256 on one file; the faster tool
    is the anchor."""
    big = f"{work}/hash.bin"
    with open(big, "wb") as f:
        block = random.Random(5).randbytes(1 << 20)
        for _ in range(args.hash_mib):
            f.write(block)
    ours, sums, ssl = [], [], []
    digests = set()
    for _ in range(args.runs):
        out = subprocess.run([f"{args.build}/bench/hash_bench", big], check=True,
                             capture_output=True, text=True).stdout.split()
        ours.append(float(out[0]))
        digests.add(out[1])
        for tool, times in ((["sha256sum", big], sums), (["openssl", "dgst", "-sha256", big], ssl)):
            start = time.perf_counter()
            text = subprocess.run(tool, check=True, capture_output=True, text=True).stdout
            times.append(time.perf_counter() - start)
            digests.add(text.split()[0] if tool[0] == "sha256sum" else text.split()[-1])
    os.remove(big)
    if len(digests) != 1:
        raise RuntimeError(f"the digests differ: {digests}")
    o, a, b = median(ours), median(sums), median(ssl)
    anchor, name = (a, "sha256sum") if a <= b else (b, "openssl dgst -sha256")
    return [f"sha256_file of {args.hash_mib} MiB: {o*1e3:.0f} ms; sha256sum {a*1e3:.0f} ms, "
            f"openssl dgst -sha256 {b*1e3:.0f} ms; ratio against {name} {o/anchor:.3f}"]


XMCL_MISSING = ["the package could not be installed"]


def install_xmcl(build):
    """@xmcl/file-transfer from npm into the build tree; its folder, or None (said why)."""
    prefix = os.path.abspath(f"{build}/bench-node")
    if os.path.isdir(f"{prefix}/node_modules/@xmcl/file-transfer"):
        return prefix
    if not shutil.which("node") or not shutil.which("npm"):
        XMCL_MISSING[0] = "node or npm is missing"
        log("cold anchor: " + XMCL_MISSING[0])
        return None
    log("cold anchor: installing @xmcl/file-transfer from npm into " + prefix)
    os.makedirs(prefix, exist_ok=True)
    try:
        subprocess.run(["npm", "install", "--prefix", prefix, "--no-audit", "--no-fund",
                        "--loglevel=error", "@xmcl/file-transfer"], check=True, timeout=300,
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    except (subprocess.CalledProcessError, subprocess.TimeoutExpired) as e:
        XMCL_MISSING[0] = f"npm install failed: {(getattr(e, 'stderr', '') or str(e)).strip()[:200]}"
        log("cold anchor: " + XMCL_MISSING[0])
        return None
    return prefix


def xmcl_then_sha256sum(work, name, prefix, manifest, files):
    """Wall time of the download through @xmcl/file-transfer and the hashing after it, and
    the downloader's peak memory."""
    out = f"{work}/{name}"
    script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "xmcl_download.mjs")
    start = time.perf_counter()
    m = run_measured(["node", script, prefix, manifest, out, str(PARALLELISM)])
    paths = [f"{out}/{rel}" for rel, _, _ in files]
    subprocess.run(["sha256sum", *paths], check=True, stdout=subprocess.DEVNULL)
    elapsed = time.perf_counter() - start
    shutil.rmtree(out, ignore_errors=True)
    return Measured(elapsed, m.cpu, m.rss_mib)


def curl_then_sha256sum(work, name, nginx, files):
    out = f"{work}/{name}"
    config = f"{work}/{name}.curl"
    with open(config, "w") as f:
        for rel, _, _ in files:
            f.write(f'url = "{nginx.url(False)}/big/{rel}"\noutput = "{out}/{rel}"\n')
    start = time.perf_counter()
    subprocess.run(["curl", "--silent", "--no-progress-meter", "--fail", "--create-dirs",
                    "--parallel", "--parallel-max", "16", "-K", config], check=True,
                   stderr=subprocess.DEVNULL)
    paths = [f"{out}/{rel}" for rel, _, _ in files]
    subprocess.run(["sha256sum", *paths], check=True, stdout=subprocess.DEVNULL)
    elapsed = time.perf_counter() - start
    shutil.rmtree(out, ignore_errors=True)
    return elapsed


# ---------------------------------------------------------------------------------------
# Launch: a launch request through a running driver against the same Java command line
# started directly


def build_bench_java(work):
    """Compiles bench/launch into a game jar and an agent jar; None without a JDK."""
    if not (shutil.which("javac") and shutil.which("jar") and shutil.which("java")):
        log("no JDK (javac, jar): the launch figure is skipped")
        return None
    source = os.path.join(os.path.dirname(os.path.abspath(__file__)), "launch")
    out = f"{work}/java"
    os.makedirs(f"{out}/classes", exist_ok=True)
    quiet = dict(stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    subprocess.run(["javac", "-d", f"{out}/classes", f"{source}/BenchGame.java",
                    f"{source}/BenchAgent.java"], **quiet)
    with open(f"{out}/manifest.txt", "w") as f:
        f.write("Premain-Class: BenchAgent\n")
    subprocess.run(["jar", "cf", f"{out}/game.jar", "-C", f"{out}/classes", "BenchGame.class"],
                   **quiet)
    subprocess.run(["jar", "cfm", f"{out}/agent.jar", f"{out}/manifest.txt", "-C",
                    f"{out}/classes", "BenchAgent.class"], **quiet)
    java_home = os.path.dirname(os.path.dirname(os.path.realpath(shutil.which("java"))))
    return {"game": f"{out}/game.jar", "agent": f"{out}/agent.jar", "home": java_home}


class DriverSession:
    """A driver that stays up between requests; its lines are read on a thread."""

    def __init__(self, exe, data_home, env):
        self.proc = subprocess.Popen([exe, "--data-home", data_home], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                     env=env, text=True, bufsize=1)
        self.lines = queue.Queue()
        self.next_id = 0
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            self.lines.put(json.loads(line))
        self.lines.put(None)

    def send(self, cmd, args):
        self.next_id += 1
        self.proc.stdin.write(json.dumps({"id": self.next_id, "cmd": cmd, "args": args}) + "\n")
        self.proc.stdin.flush()
        return self.next_id

    def next_line(self, deadline):
        line = self.lines.get(timeout=max(0.001, deadline - time.time()))
        if line is None:
            raise RuntimeError("the driver ended")
        return line

    def wait(self, wanted, timeout=60):
        """Reads lines until `wanted(line)`; answers that line."""
        deadline = time.time() + timeout
        while True:
            line = self.next_line(deadline)
            if wanted(line):
                return line

    def call(self, cmd, args, timeout=60):
        request = self.send(cmd, args)
        answer = self.wait(lambda line: line.get("id") == request, timeout)
        if "ok" not in answer:
            raise RuntimeError(f"{cmd} failed: {answer}")
        return answer["ok"]

    def close(self):
        self.proc.stdin.close()
        self.proc.wait(30)


def wait_for_file(path, timeout=60):
    deadline = time.time() + timeout
    while not os.path.exists(path):
        if time.time() > deadline:
            raise RuntimeError(f"{path} did not appear")
        time.sleep(0.0005)


def read_stamp(path):
    """The game's first-statement time, working folder and command line."""
    with open(path, encoding="utf-8") as f:
        seconds, cwd, command = f.read().split("\n", 2)
    return float(seconds), cwd, [arg for arg in command.split("\0") if arg]


def bench_launch(args, work, driver, java):
    if java is None:
        return ["launch overhead: skipped, no JDK to build the benchmark's game"]
    log("launch: a game whose first statement notes the time")
    game = f"{work}/game-launch"
    version = os.path.join(version_folder(game), "versions", "bench")
    os.makedirs(version, exist_ok=True)
    stamp = f"{work}/launch-stamp"
    document = {
        "id": "bench", "type": "release", "mainClass": "BenchGame", "libraries": [],
        "arguments": {
            "jvm": ["-Djava.library.path=${natives_directory}", f"-Dbench.stamp={stamp}",
                    "-cp", "${classpath}"],
            "game": ["--username", "${auth_player_name}", "--uuid", "${auth_uuid}",
                     "--accessToken", "${auth_access_token}", "--version", "${version_name}"],
        },
    }
    with open(f"{version}/bench.json", "w") as f:
        json.dump(document, f)
    shutil.copy(java["game"], f"{version}/bench.jar")
    # The launcher's own runtime folder holds the machine's JDK: nothing is downloaded.
    runtime = os.path.join(game, "runtime", "java-modern")
    os.makedirs(os.path.dirname(runtime), exist_ok=True)
    if not os.path.exists(runtime):
        os.symlink(java["home"], runtime)

    session = DriverSession(driver.exe, f"{work}/data-launch", driver.env(False, None))
    ours, direct = [], []
    try:
        settings = session.call("load_settings", {})
        settings["gameDirectory"] = game
        request = {"request": {
            "profile": {"name": "Bench", "serverName": "bench"},
            "session": {"accessToken": "bench-token", "refreshToken": None,
                        "expiresAtUnix": 0, "login": "bench"},
            "login": "bench", "password": "bench-password", "settings": settings}}
        # The first launch fills what the next ones reuse (the Java probe's answer among them).
        for i in range(args.runs + 1):
            if os.path.exists(stamp):
                os.remove(stamp)
            start = time.time()
            session.call("launch_profile", request)
            wait_for_file(stamp)
            first, cwd, command = read_stamp(stamp)
            session.wait(lambda line: line.get("event") == "game-state-change" and
                         line.get("payload") is False)
            os.remove(stamp)
            start_direct = time.time()
            child = subprocess.Popen(command, cwd=cwd, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
            wait_for_file(stamp)
            first_direct, _, same = read_stamp(stamp)
            child.wait(30)
            if same != command:
                raise RuntimeError("the direct start did not run the launcher's command line")
            if i > 0:
                ours.append(first - start)
                direct.append(first_direct - start_direct)
    finally:
        session.close()
    o, d = median(ours), median(direct)
    agent = any(arg.startswith("-javaagent:") for arg in command)
    return [f"launch request to the game's first statement: {o*1e3:.0f} ms; the same Java command "
            f"line ({len(command)} arguments{', agent included' if agent else ''}) started "
            f"directly: {d*1e3:.0f} ms; {1e3*(o-d):+.0f} ms (goal <= +15 ms)"]


# ---------------------------------------------------------------------------------------
# Window: start to the page's first command, against a bare WebKitGTK program


class PrivateDisplay:
    """Xvfb on a free display number and a session bus of its own, for both programs."""

    def __init__(self, work):
        self.xvfb = self.bus = None
        if not shutil.which("Xvfb") or not shutil.which("dbus-daemon"):
            raise RuntimeError("Xvfb or dbus-daemon is missing")
        for number in range(140, 200):
            if not os.path.exists(f"/tmp/.X11-unix/X{number}") and \
                    not os.path.exists(f"/tmp/.X{number}-lock"):
                break
        self.display = f":{number}"
        self.xvfb = subprocess.Popen(["Xvfb", self.display, "-screen", "0", "1280x800x24",
                                      "-nolisten", "tcp"], stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        deadline = time.time() + 10
        while not os.path.exists(f"/tmp/.X11-unix/X{number}"):
            if time.time() > deadline or self.xvfb.poll() is not None:
                raise RuntimeError("Xvfb did not start")
            time.sleep(0.02)
        bus = subprocess.run(["dbus-daemon", "--session", "--fork", "--print-address=1",
                              "--print-pid=1"], check=True, capture_output=True, text=True)
        address, pid = bus.stdout.split()[:2]
        self.bus_address, self.bus = address, int(pid)

    def env(self, home):
        env = dict(os.environ)
        env.update({"DISPLAY": self.display, "DBUS_SESSION_BUS_ADDRESS": self.bus_address,
                    "HOME": home, "XDG_DATA_HOME": f"{home}/data",
                    "XDG_CACHE_HOME": f"{home}/cache", "XDG_CONFIG_HOME": f"{home}/config",
                    "NO_AT_BRIDGE": "1", "DISCORD_CLIENT_ID": ""})
        return env

    def stop(self):
        if self.bus:
            try:
                os.kill(self.bus, signal.SIGTERM)
            except OSError:
                pass
        if self.xvfb:
            self.xvfb.terminate()
            self.xvfb.wait(10)


def process_tree(pid):
    """(pid, name) of every process below `pid`."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
            with open(f"/proc/{entry}/comm") as f:
                name = f.read().strip()
        except OSError:
            continue
        parent = int(stat[stat.rindex(")") + 2:].split()[1])
        children.setdefault(parent, []).append((int(entry), name))
    out, todo = [], [pid]
    while todo:
        for child in children.get(todo.pop(), []):
            out.append(child)
            todo.append(child[0])
    return out


def rss_mib(pid):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1]) / 1024
    except OSError:
        pass
    return 0.0


class WindowRun:
    """One start: milliseconds to the page's first command and the processes' memory."""

    def __init__(self, argv, env, first_time, settle=1.5):
        start = time.time()
        proc = subprocess.Popen(argv, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                text=True)
        tree = []
        try:
            first = first_time(proc)
            self.ms = (first - start) * 1e3
            time.sleep(settle)  # memory once the page has settled
            tree = process_tree(proc.pid)
            self.ui = rss_mib(proc.pid)
            web = [pid for pid, name in tree if "WebProces" in name]
            self.web = sum(rss_mib(pid) for pid in web)
            self.web_processes = len(web)
        finally:
            proc.kill()
            proc.wait()
            for pid, _ in tree:
                try:
                    os.kill(pid, signal.SIGKILL)
                except OSError:
                    pass


def bench_window(args, work):
    bare = f"{args.build}/bench/bare_window"
    launcher = f"{args.build}/src/programs/launcher"
    if not os.path.exists(bare) or not os.path.exists(launcher):
        return ["window start: skipped, the GTK programs were not built"]
    try:
        display = PrivateDisplay(work)
    except (RuntimeError, subprocess.CalledProcessError) as e:
        return [f"window start: skipped ({e})"]
    log(f"window: start to the page's first command, display {display.display}")

    def bare_first(proc):
        line = proc.stdout.readline()
        if not line.startswith("first-message"):
            raise RuntimeError("the bare window sent no message")
        return float(line.split()[1])

    def launcher_first(trace):
        def first(proc):
            deadline = time.time() + 60
            while time.time() < deadline and proc.poll() is None:
                if os.path.exists(trace):
                    with open(trace) as f:
                        words = f.read().split()
                    if len(words) >= 3:
                        return float(words[2])
                time.sleep(0.001)
            raise RuntimeError("the launcher's page sent no command")
        return first

    ours, anchor = [], []
    try:
        for i in range(args.runs):
            for kind in ("bare", "launcher"):
                home = tempfile.mkdtemp(prefix=f"window-{kind}-", dir=work)
                env = display.env(home)
                if kind == "bare":
                    # A window like the launcher's main window (context/app_config.cpp):
                    # sandboxed web process, frameless, transparent, 1180x720.
                    anchor.append(WindowRun([bare, "--sandbox", "--transparent", "--size=1180x720"],
                                            env, bare_first))
                else:
                    env["LAUNCHER_STARTUP_TRACE"] = f"{home}/trace"
                    ours.append(WindowRun([launcher], env, launcher_first(f"{home}/trace")))
                shutil.rmtree(home, ignore_errors=True)
    finally:
        display.stop()
    o, a = median([r.ms for r in ours]), median([r.ms for r in anchor])
    ui_o, ui_a = median([r.ui for r in ours]), median([r.ui for r in anchor])
    web_o, web_a = median([r.web for r in ours]), median([r.web for r in anchor])
    processes = max(r.web_processes for r in ours)
    return [
        f"window start to the page's first command: {o:.0f} ms against the bare WebKitGTK window "
        f"{a:.0f} ms, ratio {o/a:.2f} (goal <= 1.1)",
        f"window memory: UI process {ui_o:.0f} MiB against {ui_a:.0f} MiB, {ui_o-ui_a:+.0f} MiB "
        f"(goal <= +10 MiB); web processes {web_o:.0f} MiB against {web_a:.0f} MiB; web processes "
        f"before the console window is shown: {processes} (goal 1)",
    ]


if __name__ == "__main__":
    main()
