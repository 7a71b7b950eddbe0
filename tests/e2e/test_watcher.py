"""The message-box watcher reads our boxes and answers them under Wine, so that end-to-end tests of
the Windows programs can see every box and choose every answer."""

import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import wine_boxes  # noqa: E402
from e2e.harness import BUILD_WINDOWS  # noqa: E402

TIMEOUT = 90  # generous: a fresh Wine prefix needs seconds to start the first program

UNINSTALL_CAPTION = "Απεγκατάσταση Tivara Kelm"


@unittest.skipUnless(BUILD_WINDOWS, "KELM_BUILD_WINDOWS is not set")
class WatcherTest(wine_boxes.WineTest):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.boxdemo = BUILD_WINDOWS / "tests" / "boxdemo.exe"

    def out(self, name="boxes.jsonl"):
        return self.root / name

    def run_demo(self, demo_args, captions=(), answers=(), count=0):
        """Runs boxdemo with the watcher; returns (demo's results, watcher status, boxes)."""
        watcher = self.display.start_watcher(BUILD_WINDOWS, self.out(), captions, answers, count, TIMEOUT)
        demo = self.display.start([self.boxdemo, *demo_args])
        demo_out, _ = demo.communicate(timeout=TIMEOUT + 30)
        watcher.wait(timeout=TIMEOUT + 30)
        results = [int(line) for line in demo_out.split()]
        return results, watcher.returncode, wine_boxes.read_boxes(self.out())

    def test_answers_and_records_each_box(self):
        text = "Υπάρχει νέα έκδοση 1.6.0.\nΝα εγκατασταθεί τώρα;\n\nΑλλαγές: «σύνθετο» κείμενο \"με\" \\ σύμβολα"
        cases = [
            # name, style, text, answers, result, buttons, pressed
            ("question answered yes", 68, text, ["yes"], 6, ["yes", "no"], "yes"),
            ("question answered no", 68, text, ["no"], 7, ["yes", "no"], "no"),
            ("question without an answer gets no", 68, text, [], 7, ["yes", "no"], "no"),
            ("information box", 64, "Η εγκατάσταση ολοκληρώθηκε.", ["ok"], 1, ["ok"], "ok"),
            ("error box without an answer gets ok", 16, "Σφάλμα:\nλείπει το app\\public\\index.php", [], 1, ["ok"], "ok"),
        ]
        for name, style, box_text, answers, result, buttons, pressed in cases:
            with self.subTest(name):
                results, status, boxes = self.run_demo([style, box_text], answers=answers, count=1)
                self.assertEqual(results, [result])
                self.assertEqual(status, 0)
                self.assertEqual(boxes, [{"caption": "Tivara Kelm", "text": box_text,
                                          "buttons": buttons, "pressed": pressed}])

    def test_boxes_in_sequence_get_their_answers_in_order(self):
        results, status, boxes = self.run_demo(
            ["68", "πρώτο", "68", "δεύτερο", "64", "τρίτο"], answers=["no", "yes", "ok"], count=3)
        self.assertEqual(results, [7, 6, 1])
        self.assertEqual(status, 0)
        self.assertEqual([(b["text"], b["pressed"]) for b in boxes],
                         [("πρώτο", "no"), ("δεύτερο", "yes"), ("τρίτο", "ok")])

    def test_several_captions(self):
        results, status, boxes = self.run_demo(
            ["--caption", UNINSTALL_CAPTION, "36", "Να αφαιρεθεί το Tivara Kelm;"],
            captions=["Tivara Kelm", UNINSTALL_CAPTION], answers=["yes"], count=1)
        self.assertEqual((results, status), ([6], 0))
        self.assertEqual(boxes[0]["caption"], UNINSTALL_CAPTION)

    def close_box(self, demo, caption, answer):
        """Answers the box a test left open and returns boxdemo's results."""
        closer = self.display.start_watcher(BUILD_WINDOWS, self.out("closer.jsonl"), captions=[caption],
                                            answers=[answer], count=1, timeout=TIMEOUT)
        closer.wait(timeout=TIMEOUT + 30)
        demo_out, _ = demo.communicate(timeout=60)
        self.assertEqual(closer.returncode, 0)
        return demo_out.split()

    def test_leaves_other_boxes_alone_and_reports_the_time_out(self):
        demo = self.display.start([self.boxdemo, "--caption", "Άλλο πρόγραμμα", "64", "ξένο"])
        try:
            # This watcher waits only for our caption: it must neither record nor press.
            first = self.display.start_watcher(BUILD_WINDOWS, self.out("first.jsonl"), count=1, timeout=15)
            first.wait(timeout=60)
            self.assertEqual(first.returncode, 1)
            self.assertEqual(wine_boxes.read_boxes(self.out("first.jsonl")), [])
            self.assertIsNone(demo.poll())
        finally:
            self.assertEqual(self.close_box(demo, "Άλλο πρόγραμμα", "ok"), ["1"])

    def test_an_answer_the_box_cannot_take_leaves_it_open(self):
        # Wine ends a box on any button's command, so a Yes sent to an OK box would come back as 6;
        # the watcher must refuse instead of producing a result no person could.
        demo = self.display.start([self.boxdemo, "64", "μόνο OK"])
        try:
            wrong = self.display.start_watcher(BUILD_WINDOWS, self.out("wrong.jsonl"), answers=["yes"], count=1,
                                               timeout=TIMEOUT)
            wrong.wait(timeout=TIMEOUT + 30)
            self.assertEqual(wrong.returncode, 1)
            self.assertEqual(wine_boxes.read_boxes(self.out("wrong.jsonl")),
                             [{"caption": "Tivara Kelm", "text": "μόνο OK", "buttons": ["ok"], "pressed": None}])
            self.assertIsNone(demo.poll())
        finally:
            self.assertEqual(self.close_box(demo, "Tivara Kelm", "ok"), ["1"])

    def test_bad_command_lines_are_refused(self):
        for argv in (["--answers", "maybe"], ["--count"], ["--colour", "blue"]):
            with self.subTest(argv=argv):
                done = subprocess.run(["wine", BUILD_WINDOWS / "tests" / "watcher.exe", *argv], env=self.display.env,
                                      capture_output=True, timeout=TIMEOUT)
                self.assertEqual(done.returncode, 2)
                self.assertIn(b"usage", done.stderr)


if __name__ == "__main__":
    unittest.main()
