"""The parts of the endurance runs (bench/endurance_bench.py, bench/endurance_wine.py) that do not
depend on the build: the PHP kills spaced for the watchdog, the second starts spread over the same
span, the wait for a free port, and the table of figures with the bounds they are held to."""

import os
import threading
import time

from e2e.app_sandbox import port_open

# The watchdog allows 3 restarts in any 60 s and ends the run at a 4th end within 60 s: kills 21 s
# apart put at most 3 ends into any minute. The kills therefore set the length of a run.
KILL_SPACING_S = 21


def wait_for_free_port(patience_s=1800):
    """Waits while another run holds 127.0.0.1:8091; False when it is still held after `patience_s`."""
    deadline = time.monotonic() + patience_s
    announced = False
    while port_open():
        if time.monotonic() >= deadline:
            return False
        if not announced:
            print("port 8091 is taken (another run?); waiting for it", flush=True)
            announced = True
        time.sleep(5)
    return True


class Paced(threading.Thread):
    """Calls `action(i)` for i in 0…count-1, the i-th at `start + first + i * spacing` seconds (or
    as soon after as the one before has returned). `done` counts the calls that returned True;
    `failures` keeps the text of each exception or False. Stops early when `stop` is set."""

    def __init__(self, name, action, count, spacing, first=0.0, stop=None):
        super().__init__(name=name, daemon=True)
        self.action, self.count, self.spacing, self.first = action, count, spacing, first
        self.stop = stop or threading.Event()
        self.done = 0
        self.failures = []

    def run(self):
        start = time.monotonic()
        for i in range(self.count):
            delay = start + self.first + i * self.spacing - time.monotonic()
            if self.stop.wait(max(0.0, delay)):
                return
            try:
                ok = self.action(i)
            except Exception as error:  # noqa: BLE001 - a failed step is a figure of the run, not its end
                ok, error_text = False, f"{type(error).__name__}: {error}"
            else:
                error_text = None if ok else f"step {i} failed"
            if ok:
                self.done += 1
            else:
                self.failures.append(error_text)


class Figures:
    """Rows of figures (name, before, after) with a bound each; `holds` is whether all bounds held."""

    def __init__(self):
        self.rows = []

    def add(self, name, before, after, bound, holds):
        self.rows.append((name, before, after, bound, holds))

    def growth(self, name, before, after, limit, unit):
        """A figure that may grow by at most `limit` (of `unit`, which may be empty)."""
        unit = f" {unit}" if unit else ""
        self.add(name, f"{before}{unit}", f"{after}{unit} ({after - before:+}{unit})", f"growth <= {limit}{unit}",
                 after - before <= limit)

    def equal(self, name, before, after):
        self.add(name, before, after, "equal", before == after)

    def exactly(self, name, wanted, *values):
        """Each value of `values` (taken at different moments) must be `wanted`."""
        self.add(name, values[0], " ".join(map(str, values[1:])), f"{wanted} each time", all(v == wanted for v in values))

    def print(self):
        width = max(len(row[0]) for row in self.rows)
        for name, before, after, bound, holds in self.rows:
            print(f"  {name:<{width}}  {str(before):>14} -> {str(after):<26} {bound:<24} {'holds' if holds else 'FAILS'}")

    def holds(self):
        return all(row[4] for row in self.rows)


def load_average():
    return os.getloadavg()[0]
