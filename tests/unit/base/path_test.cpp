/*
 * Fixes the rules for handling paths under Windows and POSIX conventions. The style is passed as
 * an argument, so both rule sets are tested on whatever system runs them. Cleaning underlies the
 * rest: joined paths, parents and base names come out in the form that cleanPath gives. What
 * counts as the root matters throughout, because ".." stops there, and a root has no parent but
 * itself.
 */
#include "base/path.h"

#include <gtest/gtest.h>

namespace kelm {
namespace {

// An input and its cleaned form, shared by the two CleanPath tables; the tests further down need
// other columns and declare their own structs.
struct Case {
  const char* in;
  const char* out;
};

TEST(CleanPath, WindowsStyle) {
  // The root decides what becomes of "..". Below a root, the surplus is dropped: C:\..\..\x gives
  // C:\x. In a relative path it has to stay: in a\..\..\x the first ".." cancels a, the second has
  // nothing left to cancel, and ..\x remains. "C:" without a separator counts as relative, which
  // is why C:..\x keeps its dots.
  const Case cases[] = {
      {"", "."},
      {".", "."},
      {"./", "."},
      {"a", "a"},
      {"a/b", R"(a\b)"},
      {R"(a\\b//c\/d)", R"(a\b\c\d)"},
      {R"(a\.\b\.)", R"(a\b)"},
      {R"(a\b\)", R"(a\b)"},
      {R"(a\..)", "."},
      {R"(a\b\..\c)", R"(a\c)"},
      {R"(a\..\..\x)", R"(..\x)"},
      {R"(..\x)", R"(..\x)"},
      {R"(..\..\x\..)", R"(..\..)"},
      {R"(.\..\.\x)", R"(..\x)"},
      {"...", "..."},  // only "." and ".." are special
      {R"(a..\..b)", R"(a..\..b)"},
      // A drive root.
      {R"(C:\)", R"(C:\)"},
      {"C:/", R"(C:\)"},
      {R"(C:\\)", R"(C:\)"},
      {R"(C:\x\)", R"(C:\x)"},
      {R"(C:\..)", R"(C:\)"},
      {R"(C:\..\..\x)", R"(C:\x)"},
      {R"(c:\Program Files\Tivara Kelm\.\app\..\php)", R"(c:\Program Files\Tivara Kelm\php)"},
      {R"(C:\Users\Ελένη\AppData\Local\)", R"(C:\Users\Ελένη\AppData\Local)"},
      // A drive without a separator is relative to that drive's current folder.
      {"C:", "C:"},
      {"C:x", "C:x"},
      {R"(C:x\..)", "C:"},
      {R"(C:..\x)", R"(C:..\x)"},
      {R"(C:a\..\..\b)", R"(C:..\b)"},
      {R"(C:.\x\.)", "C:x"},
      {R"(1:\x)", R"(1:\x)"},  // not a drive: a relative element "1:"
      {R"(x\C:\y)", R"(x\C:\y)"},
      // A single leading separator: the root of the current drive.
      {R"(\)", R"(\)"},
      {"/", R"(\)"},
      {R"(\x\..\..\y)", R"(\y)"},
      {"/x/", R"(\x)"},
      {R"(\..)", R"(\)"},
      // UNC: the double leading separator stays.
      {R"(\\server\share)", R"(\\server\share)"},
      {R"(\\server\share\)", R"(\\server\share)"},
      {R"(\\server\share\x\..\..\y)", R"(\\server\share\y)"},
      {"//server/share//x", R"(\\server\share\x)"},
      {R"(\\server\\share)", R"(\\server\share)"},
      {R"(\\server)", R"(\\server)"},
      {R"(\\?\C:\x\.\y)", R"(\\?\C:\x\y)"},
      // Three or more separators, or two and nothing more, are no UNC root.
      {R"(\\\x)", R"(\x)"},
      {R"(\\)", R"(\)"},
  };
  for (const auto& c : cases) EXPECT_EQ(cleanPath(c.in, PathStyle::windows), c.out) << c.in;
}

TEST(CleanPath, PosixStyle) {
  // Here only the slash separates, so backslashes and drive letters are plain characters of a
  // name. Leading slashes collapse to one, as there is no UNC root to preserve.
  const Case cases[] = {
      {"", "."},
      {".", "."},
      {"/", "/"},
      {"//", "/"},
      {"///x//y/", "/x/y"},
      {"/..", "/"},
      {"/../../x", "/x"},
      {"a/./b/../c/", "a/c"},
      {"a/../..", ".."},
      {"../../x", "../../x"},
      {"./..", ".."},
      {R"(a\b)", R"(a\b)"},  // a backslash is an ordinary character
      {R"(a\..\b)", R"(a\..\b)"},
      {"C:/x", "C:/x"},
      {"/home/ελένη/.local/share/../share/x", "/home/ελένη/.local/share/x"},
  };
  for (const auto& c : cases) EXPECT_EQ(cleanPath(c.in, PathStyle::posix), c.out) << c.in;
}

TEST(CleanPath, IsIdempotent) {
  const char* paths[] = {"",     R"(C:\)",  "C:",        R"(C:..\x)",          R"(\\s\sh\x)", R"(\\s)",
                         R"(\)", R"(..\x)", R"(a\b\..)", R"(\\?\C:\x\..\..)"};
  // A cleaned path must survive a second cleaning unchanged, or two spellings of a path could
  // differ merely by how often they were cleaned. The list leans on roots and leftover "..", where
  // the result might be read differently the second time. Every path also goes through the POSIX
  // rules, which see its backslashes as ordinary text.
  for (const char* p : paths) {
    const std::string once = cleanPath(p, PathStyle::windows);
    EXPECT_EQ(cleanPath(once, PathStyle::windows), once) << p;
    const std::string posix = cleanPath(p, PathStyle::posix);
    EXPECT_EQ(cleanPath(posix, PathStyle::posix), posix) << p;
  }
}

TEST(JoinPath, WindowsStyle) {
  struct JoinCase {
    const char* a;
    const char* b;
    const char* out;
  } cases[] = {
      {R"(C:\dest)", "x.txt", R"(C:\dest\x.txt)"},
      {R"(C:\dest\)", R"(\x.txt)", R"(C:\dest\x.txt)"},  // an absolute second part lands inside
      {R"(C:\dest)", "/x.txt", R"(C:\dest\x.txt)"},
      {R"(C:\dest)", R"(\\server\share\x)", R"(C:\dest\server\share\x)"},
      {R"(C:\dest)", R"(C:\x)", R"(C:\dest\C:\x)"},
      {R"(C:\dest)", "a/../b", R"(C:\dest\b)"},
      {R"(C:\dest)", "../x", R"(C:\x)"},
      {R"(C:\dest)", "a/../../../x", R"(C:\x)"},
      {R"(C:\dest)", "./", R"(C:\dest)"},
      {R"(C:\)", "x", R"(C:\x)"},
      {"C:", "x", R"(C:\x)"},
      {R"(\\server\share)", "x", R"(\\server\share\x)"},
      {R"(\\server\share)", "..", R"(\\server\share)"},
      {"rel", "x", R"(rel\x)"},
      {"", "x", "x"},  // an empty part adds nothing
      {R"(C:\dest)", "", R"(C:\dest)"},
      {"C:", "", "C:"},
      {"", "", "."},
      {R"(C:\Users\Ελένη\AppData\Local)", "Tivara Kelm", R"(C:\Users\Ελένη\AppData\Local\Tivara Kelm)"},
  };
  // The second part never replaces the first, even when it is absolute. The result is cleaned as a
  // whole, so ".." in the second part can leave the first: with C:\dest and a/../../../x, the
  // first ".." cancels a, the next removes dest and the last stops at the drive root, giving C:\x.
  // A caller that needs the result to stay inside the first part has to check that separately. A
  // bare "C:" gains a separator here, though "C:x" alone stays relative to the drive.
  for (const auto& c : cases)
    EXPECT_EQ(joinPath(c.a, c.b, PathStyle::windows), c.out) << c.a << " + " << c.b;
}

TEST(JoinPath, PosixStyle) {
  struct JoinCase {
    const char* a;
    const char* b;
    const char* out;
  } cases[] = {
      {"/dest", "x", "/dest/x"},
      {"/dest/", "/x", "/dest/x"},
      {"/dest", "../x", "/x"},
      {"/dest", R"(\x)", R"(/dest/\x)"},
      {"/", "x", "/x"},
      {"rel", "x/", "rel/x"},
      {"", "x", "x"},
      {"/dest", "", "/dest"},
  };
  // A leading backslash belongs to the name under these rules, so it is kept behind the added
  // slash: /dest/\x.
  for (const auto& c : cases) EXPECT_EQ(joinPath(c.a, c.b, PathStyle::posix), c.out) << c.a << " + " << c.b;
}

TEST(ParentAndBaseName, WindowsStyle) {
  struct SplitCase {
    const char* path;
    const char* parent;
    const char* base;
  } cases[] = {
      {R"(C:\Program Files\Tivara Kelm\TivaraKelm.exe)", R"(C:\Program Files\Tivara Kelm)", "TivaraKelm.exe"},
      {"C:/a/b/", R"(C:\a)", "b"},
      {R"(C:\x)", R"(C:\)", "x"},
      {R"(C:\)", R"(C:\)", R"(C:\)"},
      {"C:x", "C:", "x"},
      {"C:", "C:", "C:"},
      {R"(\x)", R"(\)", "x"},
      {R"(\)", R"(\)", R"(\)"},
      {R"(\\server\share\x)", R"(\\server\share)", "x"},
      {R"(\\server\share)", R"(\\server\share)", R"(\\server\share)"},
      {"x", ".", "x"},
      {R"(a\b\..)", ".", "a"},
      {"", ".", "."},
      {"..", ".", ".."},
      {R"(..\..)", "..", ".."},
      {R"(a\b/c)", R"(a\b)", "c"},
  };
  // The path is cleaned before it is split: a\b\.. becomes a, whose parent is "." and whose base
  // name is a. A root gives itself for both, so a loop that walks upwards must stop once the path
  // no longer changes. The split goes by text alone, hence the parent of ..\.. is "..", though on
  // disk that folder lies below it.
  for (const auto& c : cases) {
    EXPECT_EQ(parentPath(c.path, PathStyle::windows), c.parent) << c.path;
    EXPECT_EQ(baseName(c.path, PathStyle::windows), c.base) << c.path;
  }
}

TEST(ParentAndBaseName, PosixStyle) {
  struct SplitCase {
    const char* path;
    const char* parent;
    const char* base;
  } cases[] = {
      {"/opt/tivara/TivaraKelm.exe", "/opt/tivara", "TivaraKelm.exe"},
      {"/x", "/", "x"},
      {"/", "/", "/"},
      {"x/", ".", "x"},
      {R"(a\b)", ".", R"(a\b)"},
      {"", ".", "."},
  };
  // The trailing slash of "x/" is gone before the split, so the base name is x and not empty.
  for (const auto& c : cases) {
    EXPECT_EQ(parentPath(c.path, PathStyle::posix), c.parent) << c.path;
    EXPECT_EQ(baseName(c.path, PathStyle::posix), c.base) << c.path;
  }
}

TEST(IsLocalAbsolutePath, OnlyFullPathsOnALocalDrive) {
  struct LocalCase {
    std::string_view path;
    PathStyle style;
    bool local;
  } cases[] = {
      {"C:\\Users\\a.jpg", PathStyle::windows, true},
      {"d:/photos/a.jpg", PathStyle::windows, true},
      {"C:\\", PathStyle::windows, true},
      {"C:a.jpg", PathStyle::windows, false},
      {"C:", PathStyle::windows, false},
      {"a.jpg", PathStyle::windows, false},
      {"..\\a.jpg", PathStyle::windows, false},
      {"\\a.jpg", PathStyle::windows, false},
      {"\\\\server\\share\\a.jpg", PathStyle::windows, false},
      {"//server/share/a.jpg", PathStyle::windows, false},
      {"\\\\?\\C:\\a.jpg", PathStyle::windows, false},
      {"\\\\.\\PhysicalDrive0", PathStyle::windows, false},
      {"/\\?\\C:\\a.jpg", PathStyle::windows, false},
      {"1:\\a.jpg", PathStyle::windows, false},
      {"", PathStyle::windows, false},
      {"/home/a.jpg", PathStyle::posix, true},
      {"a.jpg", PathStyle::posix, false},
      {"./a.jpg", PathStyle::posix, false},
      {"C:\\a.jpg", PathStyle::posix, false},
      {"", PathStyle::posix, false},
  };
  for (const auto& c : cases) EXPECT_EQ(isLocalAbsolutePath(c.path, c.style), c.local) << c.path;
}

TEST(PathSeparator, PerStyle) {
  EXPECT_EQ(pathSeparator(PathStyle::windows), '\\');
  EXPECT_EQ(pathSeparator(PathStyle::posix), '/');
  // Without an argument the style follows the platform of the build.
  EXPECT_EQ(pathSeparator(), kWindows ? '\\' : '/');
}

}  // namespace
}  // namespace kelm
