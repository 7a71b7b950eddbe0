// One load of the endurance page: while the run wants more loads than are done (plan.loads against
// progress.loads), it makes plan.callsPerLoad page calls in batches of plan.batch, each batch
// awaited, checks every answer, hands every plan.navigateEvery-th load a link to another address
// (which the launcher gives to the default browser), adds its counts to /_progress and reloads
// itself. With no load wanted it asks for the plan every half second.
//
// Call k of the run (k counted over all loads) opens a stand-in dialog when k is a multiple of
// plan.dialogEvery; every other call is a wrong one, answered by the launcher without a dialog.
"use strict";

const MISMATCH = {error: "function arguments mismatch"};

// The calls that open a dialog, in turn, with the answers the stand-ins make them give.
const DIALOGS = [
  {name: "browseFolder", call: () => browseFolder("C:\\Endurance"), expect: {value: plan.folder}},
  {name: "pickImages", call: () => pickImages(), expect: {staged: ["0001.jpg", "0002.png"]}},
  {name: "addPrinter", call: () => addPrinter(), expect: {value: null}},
];

// The wrong calls, in turn: a name the launcher does not bind (answered null), wrong argument types
// and numbers, and a request without a name, which the launcher drops without an answer.
const WRONG = [
  {name: "noSuchFunction", call: () => noSuchFunction(), expect: {value: null}},
  {name: "browseFolder(42)", call: () => browseFolder(42), expect: {error: "type must be string, but is number"}},
  {name: "browseFolder()", call: () => browseFolder(), expect: MISMATCH},
  {name: "pickImages(x)", call: () => pickImages("x"), expect: MISMATCH},
  {name: "addPrinter(a, b)", call: () => addPrinter("a", "b"), expect: MISMATCH},
  {name: "browseFolder({})", call: () => browseFolder({}), expect: {error: "type must be string, but is object"}},
  {name: "no name", send: {id: "endurance.stray", args: []}},
];

function matches(expect, outcome) {
  if (expect.staged) {
    const value = outcome.value;
    return Array.isArray(value) && value.length === expect.staged.length &&
           value.every((path, i) => path.endsWith(expect.staged[i]));
  }
  return "error" in expect ? outcome.error === expect.error
                           : !("error" in outcome) && JSON.stringify(outcome.value) === JSON.stringify(expect.value);
}

// Makes call k; counts it into `load`.
async function makeCall(k, load) {
  const dialog = k % plan.dialogEvery === 0;
  const entry = dialog ? DIALOGS[(k / plan.dialogEvery) % DIALOGS.length] : WRONG[k % WRONG.length];
  load.calls += 1;
  load[dialog ? "dialogs" : "wrong"] += 1;
  if (entry.send) {
    document.dispatchEvent(new CustomEvent("kelm-request", {detail: JSON.stringify(entry.send)}));
    load.unanswered += 1;
    return;
  }
  const outcome = await entry.call().then((value) => ({value}), (error) => ({error: String(error)}));
  if (!matches(entry.expect, outcome)) {
    load.mismatches += 1;
    load.firstMismatch = load.firstMismatch || `${entry.name}: ${JSON.stringify(outcome)}`;
  }
}

function leaveFor(n) {
  const link = document.createElement("a");
  link.href = `${n % 2 ? "http" : "https"}://elsewhere.example/endurance/${n}`;
  document.body.append(link);
  link.click();
}

async function runLoad() {
  const done = progress.loads || 0;
  const load = {loads: 1, calls: 0, dialogs: 0, wrong: 0, unanswered: 0, navigations: 0, mismatches: 0};
  window.__kelmBridge.bind("noSuchFunction");
  if (done % plan.navigateEvery === plan.navigateEvery - 1) {
    leaveFor(done);
    load.navigations = 1;
  }
  const first = progress.calls || 0;
  for (let i = 0; i < plan.callsPerLoad; i += plan.batch) {
    const batch = [];
    for (let j = i; j < Math.min(i + plan.batch, plan.callsPerLoad); j++) batch.push(makeCall(first + j, load));
    await Promise.all(batch);
  }
  const reported = await fetch("/_progress", {method: "POST", body: JSON.stringify(load)}).then((r) => r.ok, () => false);
  // A server that was killed meanwhile comes back with a new load of the page by the watchdog;
  // should that not come, the page loads itself again.
  setTimeout(() => location.reload(), reported ? 0 : 3000);
}

function waitForPlan() {
  setInterval(async () => {
    const wanted = await fetch("/_plan").then((r) => r.json()).catch(() => null);
    if (wanted && wanted.loads > (progress.loads || 0)) location.reload();
  }, 500);
}

window.addEventListener("load", () => ((progress.loads || 0) < plan.loads ? runLoad() : waitForPlan()));
