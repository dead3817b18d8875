"""The demo service as a child process of an end-to-end road: started with its env file in a
given folder, waited for until it has written its address, stopped in the end."""

import json
import os
import subprocess
import time


class Failure(Exception):
    """A step of a road went wrong; the message says which and why."""


def start_demo(demo, work, env_dir):
    """Starts `demo` writing its env file into `env_dir` and its output to work/demo.log;
    returns the process and the service's info (address, accounts, servers)."""
    info_path = os.path.join(work, "demo-info.json")
    with open(os.path.join(work, "demo.log"), "w", encoding="utf-8") as log:
        proc = subprocess.Popen([demo, "--env-dir", env_dir, "--info-file", info_path],
                                stdout=log, stderr=subprocess.STDOUT)
    deadline = time.monotonic() + 60
    while not os.path.exists(info_path):
        if proc.poll() is not None:
            raise Failure(f"the demo service ended with status {proc.returncode}")
        if time.monotonic() > deadline:
            stop_demo(proc)
            raise Failure("the demo service did not start within 60 s")
        time.sleep(0.1)
    with open(info_path, encoding="utf-8") as f:
        return proc, json.load(f)


def stop_demo(proc, timeout=30):
    proc.terminate()
    try:
        proc.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
