// Stands in for the person at our message boxes in end-to-end runs under Wine. Run it in the same
// WINEPREFIX (and on the same X display) as the program under test:
//
//   watcher.exe [--caption TEXT]... [--answers ANSWER,...] [--count N] [--timeout SECONDS] [--out FILE]
//
// It waits for visible top-level dialogs of class "#32770" whose caption is one of the given ones
// (default "Tivara Kelm"), writes one JSON line per box
//   {"caption":…,"text":…,"buttons":["yes","no"],"pressed":"yes"}
// (UTF-8, to FILE or standard output, flushed at once), and presses a button by WM_COMMAND. The
// n-th box gets the n-th answer (ok, cancel, yes or no); without one it gets OK, or No when the box
// has no OK button. It stops after N boxes (N = 0: only the time-out ends it).
// A dialog of those captions that holds a progress bar is a progress window, not a box: it is only
// read, never pressed nor counted, with one line each time its text changes
//   {"caption":…,"text":…,"progress":position of the bar}
// Exit status: 0 when N boxes were handled (or N = 0), 1 when the time-out came first or an
// answer named a button the box does not have (the box is then left open), 2 for a bad command line.
#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/utf.h"

namespace {

struct Button {
  const char* name;
  int id;
};

constexpr Button kButtons[] = {{"ok", IDOK}, {"cancel", IDCANCEL}, {"yes", IDYES}, {"no", IDNO}};
// The static control that holds a message box's text.
constexpr int kTextItem = 0xFFFF;
constexpr DWORD kPollMs = 50;

struct Options {
  std::vector<std::wstring> captions;
  std::vector<std::string> answers;
  int count = 0;
  DWORD timeoutMs = 30000;
  std::wstring out;
};

std::string narrow(const std::wstring& w) {
  return kelm::utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(w.data()), w.size()));
}

std::optional<int> buttonId(const std::string& name) {
  for (const auto& b : kButtons) {
    if (name == b.name) return b.id;
  }
  return std::nullopt;
}

std::vector<std::string> splitAnswers(const std::string& list) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t comma = list.find(',', start);
    if (comma == std::string::npos) comma = list.size();
    parts.push_back(list.substr(start, comma - start));
    start = comma + 1;
  }
  return parts;
}

std::optional<Options> parseOptions(int argc, wchar_t** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::wstring flag = argv[i];
    if (i + 1 >= argc) return std::nullopt;
    std::wstring value = argv[++i];
    if (flag == L"--caption") {
      o.captions.push_back(value);
    } else if (flag == L"--answers") {
      o.answers = splitAnswers(narrow(value));
      for (const auto& a : o.answers) {
        if (!buttonId(a)) return std::nullopt;
      }
    } else if (flag == L"--count") {
      o.count = static_cast<int>(std::wcstol(value.c_str(), nullptr, 10));
    } else if (flag == L"--timeout") {
      o.timeoutMs = static_cast<DWORD>(std::wcstod(value.c_str(), nullptr) * 1000);
    } else if (flag == L"--out") {
      o.out = value;
    } else {
      return std::nullopt;
    }
  }
  if (o.captions.empty()) o.captions.push_back(L"Tivara Kelm");
  return o;
}

std::wstring windowText(HWND hwnd) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
  return text;
}

struct Search {
  const std::vector<std::wstring>* captions;
  HWND found = nullptr;
  HWND progress = nullptr;
};

HWND progressBar(HWND dialog) { return FindWindowExW(dialog, nullptr, L"msctls_progress32", nullptr); }

BOOL CALLBACK visit(HWND hwnd, LPARAM param) {
  auto* search = reinterpret_cast<Search*>(param);
  wchar_t cls[16] = {};
  GetClassNameW(hwnd, cls, 16);
  if (std::wcscmp(cls, L"#32770") != 0 || !IsWindowVisible(hwnd)) return TRUE;
  std::wstring caption = windowText(hwnd);
  for (const auto& c : *search->captions) {
    if (caption != c) continue;
    if (progressBar(hwnd)) {
      search->progress = hwnd;
      return TRUE;
    }
    search->found = hwnd;
    return FALSE;
  }
  return TRUE;
}

Search findDialogs(const std::vector<std::wstring>& captions) {
  Search search{&captions};
  EnumWindows(visit, reinterpret_cast<LPARAM>(&search));
  return search;
}

void writeLine(FILE* out, const nlohmann::ordered_json& line) {
  std::string text = line.dump() + "\n";
  std::fwrite(text.data(), 1, text.size(), out);
  std::fflush(out);
}

// One line whenever the progress window's text is not the one last written. The caption and the
// position are read before the text (the window sets the position before the text, so a line never
// shows a later position than its text), and nothing is written when the window went away during
// the reading: a window that is gone answers 0 and an empty caption.
void readProgress(HWND window, std::wstring& lastText, FILE* out) {
  HWND bar = progressBar(window);
  HWND label = FindWindowExW(window, nullptr, L"Static", nullptr);
  if (!bar || !label) return;
  const std::wstring caption = windowText(window);
  const auto position = SendMessageW(bar, PBM_GETPOS, 0, 0);
  std::wstring text = windowText(label);
  if (!IsWindow(bar) || text == lastText) return;
  lastText = text;
  writeLine(out, {{"caption", narrow(caption)}, {"text", narrow(text)}, {"progress", position}});
}

std::wstring boxText(HWND box) {
  HWND item = GetDlgItem(box, kTextItem);
  return item ? windowText(item) : std::wstring();
}

bool waitUntilClosed(HWND box, ULONGLONG deadline) {
  while (IsWindow(box) && IsWindowVisible(box)) {
    if (GetTickCount64() >= deadline) return false;
    Sleep(kPollMs);
  }
  return true;
}

int run(const Options& o) {
  FILE* out = stdout;
  if (!o.out.empty()) {
    out = _wfopen(o.out.c_str(), L"wb");
    if (!out) {
      std::fprintf(stderr, "watcher: cannot open the output file\n");
      return 2;
    }
  }
  const ULONGLONG deadline = GetTickCount64() + o.timeoutMs;
  int handled = 0;
  int status = 1;
  std::wstring lastProgressText;
  while (GetTickCount64() < deadline) {
    if (o.count > 0 && handled >= o.count) {
      status = 0;
      break;
    }
    const Search seen = findDialogs(o.captions);
    if (seen.progress) readProgress(seen.progress, lastProgressText, out);
    HWND box = seen.found;
    if (!box) {
      Sleep(kPollMs);
      continue;
    }
    nlohmann::ordered_json line = {{"caption", narrow(windowText(box))}, {"text", narrow(boxText(box))}};
    nlohmann::ordered_json buttons = nlohmann::ordered_json::array();
    for (const auto& b : kButtons) {
      if (GetDlgItem(box, b.id)) buttons.push_back(b.name);
    }
    line["buttons"] = buttons;
    std::string answer = static_cast<std::size_t>(handled) < o.answers.size() ? o.answers[static_cast<std::size_t>(handled)]
                         : GetDlgItem(box, IDOK)                             ? "ok"
                                                                             : "no";
    int id = *buttonId(answer);
    HWND button = GetDlgItem(box, id);
    line["pressed"] = button ? nlohmann::ordered_json(answer) : nlohmann::ordered_json(nullptr);
    writeLine(out, line);
    if (!button) {
      std::fprintf(stderr, "watcher: the box has no %s button\n", answer.c_str());
      break;
    }
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
    ++handled;
    if (!waitUntilClosed(box, deadline)) break;
  }
  if (o.count == 0 && GetTickCount64() >= deadline) status = 0;
  if (out != stdout) std::fclose(out);
  return status;
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::optional<Options> options = argv ? parseOptions(argc, argv) : std::nullopt;
  if (argv) LocalFree(argv);
  if (!options) {
    std::fprintf(stderr,
                 "usage: watcher [--caption TEXT]... [--answers ok|cancel|yes|no,...] [--count N] "
                 "[--timeout SECONDS] [--out FILE]\n");
    return 2;
  }
  return run(*options);
}
