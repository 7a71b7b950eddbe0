// Calls the three page functions of the shell and lists each answer or rejection, newest first.
"use strict";

const answers = document.getElementById("answers");
const status = document.getElementById("status");

function describe(fn, value) {
  if (value === null) return fn === "addPrinter" ? "null — ο οδηγός των Windows ξεκίνησε" : "null";
  if (value === "") return "\"\" — δεν διαλέχτηκε φάκελος";
  if (Array.isArray(value)) {
    return value.length ? value.join("\n") : "[] — δεν διαλέχτηκε φωτογραφία";
  }
  return JSON.stringify(value);
}

function show(fn, kind, text) {
  const item = document.createElement("li");
  const label = { ok: "απάντηση", rejected: "απόρριψη", missing: "λείπει" }[kind];
  item.className = kind;
  item.textContent = `${fn} → ${label}: ${text}`;
  answers.prepend(item);
}

function argumentsFor(choice) {
  if (choice === "start") return [document.getElementById("start").value];
  if (choice === "extra") return ["περιττό"];
  return [];
}

async function call(fn, args) {
  if (typeof window[fn] !== "function") {
    show(fn, "missing", "η σελίδα δεν τρέχει μέσα στο Tivara Kelm");
    return;
  }
  try {
    show(fn, "ok", describe(fn, await window[fn](...args)));
  } catch (error) {
    show(fn, "rejected", String(error));
  }
}

for (const button of document.querySelectorAll("button[data-call]")) {
  button.addEventListener("click", () => call(button.dataset.call, argumentsFor(button.dataset.args)));
}

const login = document.getElementById("login");
if (login) {
  login.addEventListener("submit", (event) => {
    event.preventDefault();
    status.textContent = "Επίδειξη: δεν υπάρχουν λογαριασμοί.";
  });
}

document.getElementById("close").addEventListener("click", async () => {
  try {
    const response = await fetch("/close", { method: "POST" });
    status.textContent = (await response.text()).trim();
  } catch (error) {
    status.textContent = `Δεν έκλεισε: ${error}`;
  }
});
