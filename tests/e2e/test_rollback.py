"""An update whose application fails at its first start puts the previous version back: the real
Linux launcher with Debian's PHP and its window under Xvfb, against a local HTTPS update server."""

import unittest

from e2e.app_sandbox import WindowTest
from e2e.harness import update_log, wait_until
from e2e.update_world import module_server, package

SERVER = None
OLD = "2.0.1"  # the test application's version
BROKEN = "2.1.0"
LATER = "2.1.1"
ROLLED_BACK = (f"Η νέα έκδοση {BROKEN} δεν ξεκίνησε σωστά.\n"
               f"Επανήλθε η προηγούμενη έκδοση {OLD}, που είναι ξανά ανοιχτή.")


def setUpModule():
    global SERVER
    SERVER = module_server()


def release(version, router, index=None):
    return package({"public/index.php": index or f"<?php echo '{version}';\n", "public/router.php": router,
                    "public/added.php": "<?php echo 'new';\n", "VERSION": version + "\n"})


class Rollback(WindowTest):
    def setUp(self):
        super().setUp()
        SERVER.reset()
        self.box.add_fakes("cmd.exe")
        self.box.write("update.url", f"{SERVER.base}/latest.json\n")
        self.box.write("app/data/kelm.sqlite", "user database")
        self.old_router = (self.box.install / "app/public/router.php").read_bytes()

    def install_broken(self):
        """The broken release offered, taken, and its trial failed and undone by the relaunch."""
        SERVER.offer(BROKEN, package=release(BROKEN, "<?php this does not parse\n"))
        self.answer(0)
        self.assertEqual(self.box.start().wait(timeout=60), 0, self.box.boxes())
        self.assertEqual((self.box.install / "app/VERSION").read_text(), BROKEN + "\n")
        self.box.fake_log.unlink()
        self.answer(0)
        self.run_to_the_page()
        self.assertEqual(self.box.boxes(), [("info", "Tivara Kelm", ROLLED_BACK)])
        self.assertEqual((self.box.install / "app/VERSION").read_text().strip(), OLD)
        self.box.fake_log.unlink()

    def test_a_release_whose_router_does_not_parse_rolls_back_and_is_offered_again_until_its_last_try(self):
        """One failed trial fails no release for good: it is counted once the kept version served,
        and the release is offered again (its last try: the next test)."""
        self.install_broken()
        runtime = self.box.install / "runtime"
        self.assertEqual((runtime / "failed-trials").read_text(), f"{BROKEN}\n1\n")
        self.assertFalse((runtime / "failed-version").exists())
        self.assertFalse((runtime / "trial-failed").exists(), "counted")
        self.answer(1)
        self.run_to_the_page()
        [(kind, _, text)] = self.box.boxes()
        self.assertTrue(kind == "question" and text.startswith(f"Υπάρχει νέα έκδοση {BROKEN}\n"), text)

    def test_a_release_whose_router_does_not_parse_rolls_back_and_is_not_offered_again(self):
        self.box.write("runtime/failed-trials", f"{BROKEN}\n2\n")  # its last try
        SERVER.offer(BROKEN, package=release(BROKEN, "<?php this does not parse\n"))
        self.answer(0)
        self.assertEqual(self.box.start().wait(timeout=60), 0, self.box.boxes())
        app = self.box.install / "app"
        self.assertEqual((app / "VERSION").read_text(), BROKEN + "\n")
        kept = self.box.install / "runtime/previous-version"
        self.assertEqual((kept / "app/VERSION").read_text().strip(), OLD)
        self.assertEqual((kept / "app/public/router.php").read_bytes(), self.old_router)
        self.assertFalse((kept / "app/data").exists(), "the data is never kept")

        # The relaunch: the trial fails at the start page, the previous version comes back and its
        # window opens, with one box that says so.
        self.box.fake_log.unlink()
        self.answer(0)
        self.run_to_the_page()
        self.assertEqual(self.box.boxes(), [("info", "Tivara Kelm", ROLLED_BACK)])
        self.assertIn(f" rollback: {BROKEN} → {OLD}: η αρχική σελίδα δεν απάντησε σωστά: HTTP 500\n",
                      update_log(self.per_user))
        self.assertEqual((app / "VERSION").read_text().strip(), OLD)
        self.assertEqual((app / "public/router.php").read_bytes(), self.old_router)
        self.assertFalse((app / "public/added.php").exists())
        self.assertEqual((app / "data/kelm.sqlite").read_text(), "user database")
        self.assertFalse(kept.exists(), "a kept version is put back once")
        self.assertEqual((self.box.install / "runtime/failed-version").read_text().strip(), BROKEN)
        self.assertIn(f" update: {BROKEN} failed its trial 3 of 3 times\n", update_log(self.per_user))
        self.assertFalse((self.box.local / "Tivara Kelm/runtime/just-updated").exists())

        # The failed release is not offered again; a later one is.
        self.box.fake_log.unlink()
        self.run_to_the_page()
        self.assertEqual(self.box.boxes(), [])
        self.assertIn(f" update: {BROKEN} failed its first start here; not offered again\n", update_log(self.per_user))
        SERVER.offer(LATER, package=release(LATER, "<?php return false;\n"))
        self.answer(1)
        self.run_to_the_page()
        [(kind, _, text)] = self.box.boxes()
        self.assertEqual(kind, "question")
        self.assertTrue(text.startswith(f"Υπάρχει νέα έκδοση {LATER}\n(έχεις την {OLD})."), text)

    def test_a_release_that_holds_is_announced_once_its_window_is_open(self):
        index = (self.box.install / "app/public/index.php").read_bytes()
        SERVER.offer(LATER, package=release(LATER, self.old_router, index))
        self.answer(0)
        self.assertEqual(self.box.start().wait(timeout=60), 0, self.box.boxes())
        self.box.fake_log.unlink()
        self.answer(0)
        self.run_to_the_page()
        wait_until(lambda: self.box.boxes(), 10)
        self.assertEqual([(kind, text.split("\n")[0]) for kind, _, text in self.box.boxes()],
                         [("info", f"Το Tivara Kelm ενημερώθηκε στην έκδοση {LATER}.")])
        self.assertEqual((self.box.install / "app/VERSION").read_text().strip(), LATER)
        self.assertTrue((self.box.install / "runtime/previous-version/app").is_dir(), "kept until the next update")
        self.assertNotIn("rollback", update_log(self.per_user))

    def test_the_trees_of_a_switch_left_from_before_a_setup_put_no_older_version_back(self):
        """A setup put the installed version in place over an older version's update state: a kept
        1.0.0 with an undo of another version, or an update to 1.0.0 cut short."""
        runtime = self.box.install / "runtime"
        for pending, extra in [("undone-version", {"trial-failed": "1.6.0\n"}),
                               ("next-version", {"next-version/app/VERSION": "1.0.0\n",
                                                 "next-version/app/public/index.php": "<?php echo 'old';\n"})]:
            with self.subTest(pending=pending):
                for name, text in {"previous-version/app/VERSION": "1.0.0\n",
                                   "previous-version/app/public/index.php": "<?php echo 'old';\n", **extra}.items():
                    self.box.write(f"runtime/{name}", text)
                (runtime / pending).mkdir(parents=True, exist_ok=True)
                self.run_to_the_page()
                self.assertEqual((self.box.install / "app/VERSION").read_text().strip(), OLD)
                self.assertEqual((self.box.install / "app/public/router.php").read_bytes(), self.old_router)
                self.assertFalse((runtime / pending).exists())
                self.assertFalse((runtime / "previous-version").exists(), "no older version to go back to")
                self.assertFalse((runtime / "trial-failed").exists())
                self.assertIn(f" update: the trees of a switch left from before {OLD} removed\n",
                              update_log(self.per_user))
                self.assertNotIn("rollback", update_log(self.per_user))

if __name__ == "__main__":
    unittest.main()
