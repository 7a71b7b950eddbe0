#!/usr/bin/env python3
"""Runs every test stage against the two build folders and prints one closing line
"N passed, N failed". Stages: Linux unit tests, Windows unit tests under Wine, end-to-end tests.

It provides what the stages share: one Xvfb display, one fresh Wine prefix, and the environment
variables that tell the tests where the builds are."""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import xml.etree.ElementTree as ET
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent


class Tally:
    def __init__(self):
        self.passed = 0
        self.failed = 0
        self.skipped = 0

    def add(self, stage, passed, failed, skipped=0):
        self.passed += passed
        self.failed += failed
        self.skipped += skipped
        print(f"== {stage}: {passed} passed, {failed} failed, {skipped} skipped", flush=True)


def lock_owner(display):
    """The process id in the display's lock file, or None when there is no readable lock."""
    try:
        return int(Path(f"/tmp/.X{display}-lock").read_text().strip())
    except (OSError, ValueError):
        return None


def display_in_use(display):
    # A lock left by an Xvfb that was killed names a dead process; Xvfb itself replaces such a lock.
    pid = lock_owner(display)
    if pid is None:
        return Path(f"/tmp/.X{display}-lock").exists()
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    except PermissionError:
        pass
    return True


def start_xvfb():
    for display in range(91, 400):
        if display_in_use(display):
            continue
        proc = subprocess.Popen(["Xvfb", f":{display}", "-screen", "0", "1600x1000x24", "-nolisten", "tcp"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(50):
            if lock_owner(display) == proc.pid and Path(f"/tmp/.X11-unix/X{display}").exists():
                return proc, f":{display}"
            if proc.poll() is not None:
                break
            time.sleep(0.1)
        proc.kill()
    raise RuntimeError("no display for Xvfb")


def gtest_counts(xml_path):
    root = ET.parse(xml_path).getroot()
    total = failed = skipped = 0
    for case in root.iter("testcase"):
        total += 1
        if case.find("failure") is not None or case.find("error") is not None:
            failed += 1
        elif case.find("skipped") is not None or case.get("result") == "skipped":
            skipped += 1
    return total - failed - skipped, failed, skipped


def run_gtest(stage, command, xml_path, tally, env, timeout):
    print(f"== {stage}: {' '.join(map(str, command))}", flush=True)
    try:
        proc = subprocess.run(command, env=env, timeout=timeout)
        code = proc.returncode
    except subprocess.TimeoutExpired:
        code = "time-out"
    if not Path(xml_path).exists():
        print(f"== {stage}: no results (exit {code})", flush=True)
        tally.add(stage, 0, 1)
        return
    passed, failed, skipped = gtest_counts(xml_path)
    if code not in (0, 1) and failed == 0:
        failed = 1  # crashed after writing results
    tally.add(stage, passed, failed, skipped)


def start_servers(work, env):
    """The local HTTP/HTTPS servers with their test CA trusted system-wide while they run."""
    state = work / "servers"
    state.mkdir()
    proc = subprocess.Popen([sys.executable, str(ROOT / "tests" / "support" / "servers.py"), "--state-dir", str(state),
                             "--trust"], stdout=subprocess.DEVNULL, env=env)
    for _ in range(1200):  # trusting the CA runs update-ca-certificates, slow on a busy machine
        if (state / "servers.json").exists():
            return proc, state / "servers.json"
        if proc.poll() is not None:
            break
        time.sleep(0.1)
    proc.kill()
    raise RuntimeError("the test servers did not start")


def stop_servers(proc):
    proc.terminate()
    try:
        proc.wait(timeout=30)
    except subprocess.TimeoutExpired:
        proc.kill()


def init_wine_prefix(env):
    subprocess.run(["wineboot", "-i"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
    subprocess.run(["wineserver", "-w"], env=env, timeout=300)


def run_e2e(tally, pattern):
    loader = unittest.TestLoader()
    suite = loader.discover(str(ROOT / "tests" / "e2e"), pattern=pattern, top_level_dir=str(ROOT / "tests"))
    result = unittest.TextTestRunner(verbosity=2, stream=sys.stdout).run(suite)
    failed = len(result.failures) + len(result.errors) + len(result.unexpectedSuccesses)
    skipped = len(result.skipped)
    tally.add("end-to-end", result.testsRun - failed - skipped, failed, skipped)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--linux", default="build/linux")
    parser.add_argument("--windows", default="build/windows")
    parser.add_argument("--only", choices=["linux", "wine", "e2e"], action="append",
                        help="run only these stages (repeatable)")
    parser.add_argument("--pattern", default="test_*.py", help="end-to-end test files to run")
    args = parser.parse_args()
    stages = set(args.only or ["linux", "wine", "e2e"])

    linux = (ROOT / args.linux).resolve()
    windows = (ROOT / args.windows).resolve()
    work = Path(tempfile.mkdtemp(prefix="kelm-tests-"))
    tally = Tally()
    xvfb, display = start_xvfb()
    env = dict(os.environ)
    env.update({
        "DISPLAY": display,
        "WINEPREFIX": str(work / "wineprefix"),
        "WINEDEBUG": "-all",
        "WINEDLLOVERRIDES": "mscoree,mshtml=",
        "KELM_BUILD_LINUX": str(linux),
        "KELM_BUILD_WINDOWS": str(windows),
        "KELM_TEST_WORK": str(work),
    })
    servers, servers_state = start_servers(work, env)
    env["KELM_TEST_HTTP_STATE"] = str(servers_state)
    os.environ.update(env)
    try:
        if "linux" in stages:
            xml = work / "linux-unit.xml"
            run_gtest("Linux unit tests", [linux / "tests" / "unit_tests", f"--gtest_output=xml:{xml}"],
                      xml, tally, env, timeout=1200)
        if "wine" in stages or "e2e" in stages:
            init_wine_prefix(env)
        if "wine" in stages:
            xml = work / "wine-unit.xml"
            run_gtest("Windows unit tests under Wine",
                      ["wine", windows / "tests" / "unit_tests.exe", f"--gtest_output=xml:Z:{xml}"],
                      xml, tally, env, timeout=1800)
        if "e2e" in stages:
            run_e2e(tally, args.pattern)
    finally:
        subprocess.run(["wineserver", "-k"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        stop_servers(servers)
        xvfb.terminate()  # a killed Xvfb leaves its lock file behind
        try:
            xvfb.wait(timeout=5)
        except subprocess.TimeoutExpired:
            xvfb.kill()
        shutil.rmtree(work, ignore_errors=True)

    print(f"{tally.passed} passed, {tally.failed} failed, {tally.skipped} skipped")
    return 1 if tally.failed else 0


if __name__ == "__main__":
    sys.exit(main())
