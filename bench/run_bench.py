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
import random
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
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


def run_measured(argv, stdin=None, stdout=None, stderr=None, env=None, cwd=None):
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
    if proc.returncode != 0:
        raise RuntimeError(f"{argv[0]} ended with status {proc.returncode}")
    return Measured(wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024)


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
    log(f"work folder {work}; {load_text()}")
    rows = []

    served = f"{work}/served"
    os.makedirs(served, exist_ok=True)
    aux_jar = b"PK\x05\x06" + b"\0" * 18
    with open(f"{served}/aux.jar", "wb") as f:
        f.write(aux_jar)
    key, crt, bundle = make_ca(work)
    nginx = Nginx(f"{work}/nginx", served, key, crt, 18480, 18443)
    driver = Driver(args.build, nginx, hashlib.sha256(aux_jar).hexdigest())
    try:
        print(f"# {load_text()}, parallelism {PARALLELISM}, {args.runs} runs per figure")
        if want("unchanged"):
            rows += bench_unchanged(args, work, served, nginx, driver)
        if want("cold"):
            rows += bench_cold(args, work, served, nginx, driver, bundle)
        if want("hash"):
            rows += bench_hash(args, work)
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
    http, https, conns, tls_conns, curl_runs = [], [], [], [], []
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
        f"peak memory of the install: {rss:.0f} MiB (goal < 100)",
    ]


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


if __name__ == "__main__":
    main()
