"""A crash of the launcher written down: the test build with live kill points crashes at a chosen
step (KELM_KILL_HOW=crash, a write through a null pointer); on Linux the signal and a backtrace go
to the launcher's log. Dumps left by crashed runs on Windows are told of by the next start and kept
to five."""

import shutil
import signal
import unittest

from e2e.harness import BUILD_LINUX, Sandbox, update_log

DUMPS = [f"crash-2026120{day}-101500-{4000 + day}.dmp" for day in range(1, 8)]


def crash_launcher():
    program = BUILD_LINUX / "tests" / "kill_points" / "TivaraKelm.exe"
    if not program.exists():
        raise unittest.SkipTest(f"the kill-point launcher is not built in {BUILD_LINUX}")
    return program


class Crash(unittest.TestCase):
    def sandbox(self):
        box = Sandbox()
        self.addCleanup(box.close)
        shutil.copy2(crash_launcher(), box.install / "TivaraKelm.exe")
        box.add_fakes("zenity", "powershell")
        box.write("php/php.exe", "not a program")
        return box

    def test_a_crash_writes_its_signal_and_a_backtrace_to_the_log(self):
        box = self.sandbox()
        ran = box.run("--noupdate", KELM_KILL_AT="migrate:1", KELM_KILL_HOW="crash")
        self.assertEqual(ran.returncode, -signal.SIGSEGV, ran.stderr)
        log = update_log(box.local / "Tivara Kelm")
        self.assertRegex(log, r"(?m)^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d crash: signal 11\n")
        frames = log.split("crash: signal 11\n", 1)[1].splitlines()
        self.assertGreater(len(frames), 3, log)
        self.assertTrue(all("[0x" in frame for frame in frames), frames)

    def test_the_next_start_tells_of_the_dumps_left_and_keeps_the_newest(self):
        box = self.sandbox()
        crashes = box.local / "Tivara Kelm" / "crashes"
        crashes.mkdir(parents=True)
        for name in DUMPS:
            (crashes / name).write_bytes(b"MDMP")
        (crashes / "told.txt").write_text(DUMPS[0] + "\n")
        (crashes / "notes.txt").write_text("not a dump")
        box.run("install", "/S")
        log = update_log(box.local / "Tivara Kelm")
        told = [line.rsplit("/", 1)[1] for line in log.splitlines() if "crash: a dump was written: " in line]
        self.assertEqual(told, DUMPS[1:])
        self.assertEqual(sorted(p.name for p in crashes.glob("*.dmp")), DUMPS[-4:])
        self.assertTrue((crashes / "notes.txt").exists())
        # A second start has nothing new to tell.
        box.run("install", "/S")
        self.assertEqual(update_log(box.local / "Tivara Kelm").count("crash: a dump was written"), len(DUMPS) - 1)


if __name__ == "__main__":
    unittest.main()
