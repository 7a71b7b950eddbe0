// A small Windows program that shows message boxes, for testing the watcher and the programs'
// resources. Each pair of arguments is a style word and a text; the boxes are shown one after
// another with the caption of --caption (default "Tivara Kelm"), and each result is printed on a
// line of its own. Console program, so the results reach the caller's standard output.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <string>

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv) return 2;
  std::wstring caption = L"Tivara Kelm";
  int i = 1;
  if (argc > 2 && std::wcscmp(argv[1], L"--caption") == 0) {
    caption = argv[2];
    i = 3;
  }
  if ((argc - i) % 2 != 0) {
    std::fprintf(stderr, "usage: boxdemo [--caption TEXT] STYLE TEXT [STYLE TEXT]...\n");
    return 2;
  }
  for (; i + 1 < argc; i += 2) {
    auto style = static_cast<UINT>(std::wcstoul(argv[i], nullptr, 10));
    std::printf("%d\n", MessageBoxW(nullptr, argv[i + 1], caption.c_str(), style));
    std::fflush(stdout);
  }
  LocalFree(argv);
  return 0;
}
