"""One launcher per user: later starts of the real launcher under Xvfb hand their window mode to
the running one, which brings that window to the front or opens it beside the others, all on the
one PHP server; the exit flag closes every window, and the launcher ends with its last one."""

import subprocess
import time
import unittest

from e2e import x11_windows
from e2e.app_sandbox import WindowTest, port_open
from e2e.harness import processes_with_command_line, wait_until

KIOSK = "Tivara Kelm 2.0.1"
STUDIO = "Tivara Kelm — Studio"
WEB = "Tivara Kelm — Online"


def php_servers(install):
    """The PHP processes serving this install's application."""
    return processes_with_command_line(str(install / "app" / "public").encode())


class SingleInstance(WindowTest):
    def loaded(self, path):
        return [r for r in self.box.reports() if r.get("event") == "loaded" and r["path"] == path]

    def start_first(self, path, *args):
        self.box.start("--noupdate", *args)
        self.assertTrue(self.box.wait_for_report(lambda r: r.get("event") == "loaded" and r["path"] == path),
                        "the first window did not load")

    def start_again(self, *args):
        """A later start, as a double-click makes it: no --noupdate, so it would also check for updates."""
        again = self.box.run(*args, timeout=30)
        self.assertEqual(again.returncode, 0, again.stderr)
        return again

    def test_later_starts_bring_their_window_forward_or_open_it_beside_on_the_same_server(self):
        self.start_first("/")
        server = php_servers(self.box.install)
        self.assertEqual(len(server), 1)
        shortcut_runs = len(self.box.fake_calls("powershell"))

        self.start_again("--studio")
        self.assertTrue(wait_until(lambda: self.loaded("/studio/login"), 30), "no studio window")
        self.assertTrue(wait_until(lambda: x11_windows.focused_title() == STUDIO, 10), "the new window is not in front")
        self.start_again("/WEB")
        self.assertTrue(wait_until(lambda: self.loaded("/web"), 30), "no web window")

        # The kiosk again: its own window comes to the front, no second one.
        self.start_again()
        self.assertTrue(wait_until(lambda: x11_windows.focused_title() == KIOSK, 10), x11_windows.focused_title())
        self.start_again("--studio")
        self.assertTrue(wait_until(lambda: x11_windows.focused_title() == STUDIO, 10), x11_windows.focused_title())
        time.sleep(1)
        self.assertEqual([len(self.loaded(p)) for p in ("/", "/studio/login", "/web")], [1, 1, 1])
        titles = x11_windows.titles()
        self.assertEqual([titles.count(t) for t in (KIOSK, STUDIO, WEB)], [1, 1, 1])

        # The later starts touched neither the server, nor the shortcuts, nor showed anything.
        self.assertEqual(php_servers(self.box.install), server)
        self.assertEqual(len(self.box.fake_calls("powershell")), shortcut_runs)
        self.assertEqual(self.box.boxes(), [])

        # The exit flag closes every window and ends the one server.
        self.assertEqual(self.box.close_by_flag(), 0)
        self.assertEqual([t for t in x11_windows.titles() if t in (KIOSK, STUDIO, WEB)], [])
        self.assertTrue(wait_until(lambda: not port_open(), 5), "php was not stopped")

    def test_a_start_while_the_first_has_no_window_yet_waits_for_it(self):
        # The first start's update address is unusable, and its person takes a while with the box that
        # says so (a check that only fails on the network is logged, not shown).
        self.box.write("update.url", "http://localhost:9/unreachable.json\n")
        self.box.add_fakes(scenarios={"zenity": {"sleep_ms": 4000}})
        self.box.start()
        self.assertTrue(wait_until(lambda: self.box.fake_calls("zenity"), 30), "no box")
        later = subprocess.Popen([str(self.box.install / "TivaraKelm.exe"), "--studio"], env=self.box.env(),
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(later.kill)
        time.sleep(1)
        self.assertIsNone(later.poll(), "the later start waits while the first has no window")
        self.assertEqual(later.wait(timeout=30), 0)
        self.assertTrue(wait_until(lambda: self.loaded("/"), 30), "no kiosk window")
        self.assertTrue(wait_until(lambda: self.loaded("/studio/login"), 30), "no studio window")
        self.assertEqual(len(self.box.fake_calls("zenity")), 1, "the later start showed nothing")
        self.assertEqual(len(php_servers(self.box.install)), 1)
        self.assertEqual(self.box.close_by_flag(), 0)

    def test_the_launcher_ends_with_its_last_window_and_then_a_start_runs_by_itself(self):
        self.start_first("/web", "--web")
        self.start_again()
        self.assertTrue(wait_until(lambda: self.loaded("/"), 30), "no kiosk window")

        for window in x11_windows.find(WEB):
            x11_windows.close(window)
        self.assertTrue(wait_until(lambda: WEB not in x11_windows.titles(), 10), "the web window stayed")
        time.sleep(1)
        self.assertIsNone(self.box.process.poll(), "the kiosk's window is still open")
        self.assertTrue(port_open())

        for window in x11_windows.find(KIOSK):
            x11_windows.close(window)
        self.assertEqual(self.box.process.wait(timeout=10), 0)
        self.assertTrue(wait_until(lambda: not port_open(), 5), "php was not stopped")

        # Nothing of the ended launcher answers for it: the next start is the running one.
        self.start_first("/studio/login", "--studio")
        self.assertEqual(self.box.close_by_flag(), 0)


if __name__ == "__main__":
    unittest.main()
