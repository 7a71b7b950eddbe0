#!/usr/bin/env python3
"""Runs every test stage against the two build folders and prints one closing line
"N passed, N failed". Stages: the tests of the scripts (no build needed), Linux unit tests, Windows unit tests under Wine, end-to-end tests,
a short run of every fuzz target (one pass or failure each), and the Linux unit tests built with
AddressSanitizer and UBSan, and with ThreadSanitizer (only the tests of work across threads).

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

    def close(self):
        """Prints the closing line; the exit status of the run."""
        print(f"{self.passed} passed, {self.failed} failed, {self.skipped} skipped")
        return 1 if self.failed else 0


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


def started(proc, ready, tries):
    """Asks `ready` every 0.1 s, up to `tries` times, while `proc` runs: true once it answers true;
    else (it never did, or `proc` ended) `proc` is killed and the answer is false."""
    for _ in range(tries):
        if ready():
            return True
        if proc.poll() is not None:
            break
        time.sleep(0.1)
    proc.kill()
    return False


def start_xvfb():
    for display in range(91, 400):
        if display_in_use(display):
            continue
        proc = subprocess.Popen(["Xvfb", f":{display}", "-screen", "0", "1600x1000x24", "-nolisten", "tcp"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if started(proc, lambda: lock_owner(display) == proc.pid and Path(f"/tmp/.X11-unix/X{display}").exists(), 50):
            return proc, f":{display}"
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


def run_fuzz(tally, fuzz_build, work, seconds, env):
    """Each fuzz target for `seconds` from its seeds and committed regression inputs."""
    targets = sorted((fuzz_build / "fuzz").glob("*_fuzz"))
    if not targets:
        print(f"== fuzz: no targets in {fuzz_build} (fuzz/build.sh builds them)", flush=True)
        tally.add("fuzz", 0, 1)
        return
    passed = failed = 0
    for target in targets:
        name = target.name[:-len("_fuzz")]
        corpus = work / f"fuzz-{name}"
        corpus.mkdir()
        seeds = [d for d in (ROOT / "fuzz" / "corpus" / name, ROOT / "fuzz" / "regressions" / name) if d.is_dir()]
        command = [target, f"-max_total_time={seconds}", "-max_len=65536", "-timeout=10", "-rss_limit_mb=2048",
                   f"-artifact_prefix={work}/{name}-", "-print_final_stats=1", corpus, *seeds]
        print(f"== fuzz {name}", flush=True)
        proc = subprocess.run(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
                              errors="replace", timeout=seconds + 300)
        runs = [line for line in proc.stderr.splitlines() if line.startswith("stat::number_of_executed_units")]
        if proc.returncode == 0:
            passed += 1
            print(f"== fuzz {name}: passed, {runs[-1].split(':')[-1].strip() if runs else '?'} executions", flush=True)
        else:
            failed += 1
            print(proc.stderr[-6000:], flush=True)
            print(f"== fuzz {name}: FAILED (exit {proc.returncode})", flush=True)
    tally.add("fuzz", passed, failed)


def start_servers(work, env):
    """The local HTTP/HTTPS servers with their test CA trusted system-wide while they run."""
    state = work / "servers"
    state.mkdir()
    proc = subprocess.Popen([sys.executable, str(ROOT / "tests" / "support" / "servers.py"), "--state-dir", str(state),
                             "--trust"], stdout=subprocess.DEVNULL, env=env)
    # Trusting the CA runs update-ca-certificates, slow on a busy machine.
    if started(proc, (state / "servers.json").exists, 1200):
        return proc, state / "servers.json"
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


class TimedResult(unittest.TextTestResult):
    """Remembers how long each test took, and each file with its set-up (the time between one test's
    end and the next one's start counts for the file of the next), so that the slowest can be named
    at the end."""

    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        self.durations = []
        self.files = {}
        self._last = time.monotonic()

    def startTest(self, test):
        self._started = time.monotonic()
        module = type(test).__module__
        self.files[module] = self.files.get(module, 0) + self._started - self._last
        super().startTest(test)

    def stopTest(self, test):
        super().stopTest(test)
        self._last = time.monotonic()
        self.durations.append((self._last - self._started, test.id()))
        module = type(test).__module__
        self.files[module] += self._last - self._started


def run_python_tests(tally, stage, folder, pattern):
    loader = unittest.TestLoader()
    suite = loader.discover(str(ROOT / "tests" / folder), pattern=pattern, top_level_dir=str(ROOT / "tests"))
    result = unittest.TextTestRunner(verbosity=2, stream=sys.stdout, resultclass=TimedResult).run(suite)
    print(f"== {stage}: the slowest files, with their set-up", flush=True)
    for name, seconds in sorted(result.files.items(), key=lambda item: item[1], reverse=True)[:15]:
        print(f"{seconds:8.1f} s  {name}", flush=True)
    print(f"== {stage}: the slowest tests", flush=True)
    for seconds, name in sorted(result.durations, reverse=True)[:15]:
        print(f"{seconds:8.1f} s  {name}", flush=True)
    # A failed class or module set-up is reported as an error of no test that ran: it counts as one
    # failure, and takes nothing from the tests that passed.
    failures = [test for test, _ in result.failures + result.errors] + result.unexpectedSuccesses
    failed_tests = sum(isinstance(test, unittest.TestCase) for test in failures)
    skipped = len(result.skipped)
    tally.add(stage, result.testsRun - failed_tests - skipped, len(failures), skipped)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--linux", default="build/linux")
    parser.add_argument("--windows", default="build/windows")
    parser.add_argument("--fuzz", default="build/fuzz", help="build folder of fuzz/build.sh")
    parser.add_argument("--asan", default="build/linux-asan", help="unit tests built with the preset linux-asan")
    parser.add_argument("--tsan", default="build/linux-tsan",
                        help="the unit tests across threads, built with the preset linux-tsan")
    parser.add_argument("--fuzz-seconds", type=int, default=25, help="how long each fuzz target runs")
    parser.add_argument("--only", choices=["scripts", "linux", "wine", "e2e", "fuzz", "asan", "tsan"],
                        action="append", help="run only these stages (repeatable)")
    parser.add_argument("--pattern", default="test_*.py", help="end-to-end test files to run")
    args = parser.parse_args()
    stages = set(args.only or ["scripts", "linux", "wine", "e2e", "fuzz", "asan", "tsan"])

    tally = Tally()
    if "scripts" in stages:
        run_python_tests(tally, "scripts", "scripts", "test_*.py")
        stages.discard("scripts")
    if not stages:
        return tally.close()

    linux = (ROOT / args.linux).resolve()
    windows = (ROOT / args.windows).resolve()
    work = Path(tempfile.mkdtemp(prefix="kelm-tests-"))
    xvfb, display = start_xvfb()
    env = dict(os.environ)
    # A home folder of the run's own: Wine links an account's Desktop, Documents and Downloads to the
    # home folder, and the web engine and the toolkits keep their caches there.
    home = work / "home"
    home.mkdir()
    for variable in ("XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"):
        env.pop(variable, None)
    env.update({
        "HOME": str(home),
        "DISPLAY": display,
        "WINEPREFIX": str(work / "wineprefix"),
        "WINEDEBUG": "-all",
        # No Mono or Gecko prompts, and no menu entries or icons of the programs that Wine would write
        # into the home folder of whoever runs the tests.
        "WINEDLLOVERRIDES": "mscoree,mshtml=;winemenubuilder.exe=d",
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
        if "asan" in stages:
            xml = work / "asan-unit.xml"
            asan_env = dict(env, ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1",
                            UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1")
            run_gtest("Linux unit tests with ASan and UBSan",
                      [(ROOT / args.asan).resolve() / "tests" / "unit_tests", f"--gtest_output=xml:{xml}"],
                      xml, tally, asan_env, timeout=2400)
        if "tsan" in stages:
            xml = work / "tsan-unit.xml"
            tsan_env = dict(env, TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1")
            run_gtest("Linux unit tests across threads with TSan",
                      [(ROOT / args.tsan).resolve() / "tests" / "thread_tests", f"--gtest_output=xml:{xml}"],
                      xml, tally, tsan_env, timeout=1200)
        if "fuzz" in stages:
            run_fuzz(tally, (ROOT / args.fuzz).resolve(), work, args.fuzz_seconds, env)
        if "wine" in stages or "e2e" in stages:
            init_wine_prefix(env)
        if "wine" in stages:
            xml = work / "wine-unit.xml"
            run_gtest("Windows unit tests under Wine",
                      ["wine", windows / "tests" / "unit_tests.exe", f"--gtest_output=xml:Z:{xml}"],
                      xml, tally, env, timeout=1800)
        if "e2e" in stages:
            run_python_tests(tally, "end-to-end", "e2e", args.pattern)
    finally:
        subprocess.run(["wineserver", "-k"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        stop_servers(servers)
        xvfb.terminate()  # a killed Xvfb leaves its lock file behind
        try:
            xvfb.wait(timeout=5)
        except subprocess.TimeoutExpired:
            xvfb.kill()
        shutil.rmtree(work, ignore_errors=True)

    return tally.close()


if __name__ == "__main__":
    sys.exit(main())
