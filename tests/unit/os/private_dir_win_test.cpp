#include "os/private_dir.h"

#include <gtest/gtest.h>

#include "os/fs.h"
#include "os/win/windows_internal.h"
#include "support/temp_dir.h"
// sddl.h needs the types of windows.h.
#include <sddl.h>

namespace kelm::os {
namespace {

// A folder made with the access list given in SDDL.
void makeFolderWith(const std::string& path, const wchar_t* sddl) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor, nullptr));
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
  const BOOL created = ::CreateDirectoryW(win::wide(path).c_str(), &attributes);
  ::LocalFree(descriptor);
  ASSERT_TRUE(created) << path;
}

TEST(ClaimUserDirWin, AFolderOthersMayChangeIsRefused) {
  test::TempDir dir;
  struct Case {
    const char* name;
    const wchar_t* sddl;
  } cases[] = {
      {"everyone-full", L"D:P(A;OICI;FA;;;WD)"},
      {"users-write", L"D:P(A;OICI;FA;;;SY)(A;OICI;0x1301bf;;;BU)"},
  };
  for (const auto& c : cases) {
    const std::string path = dir.file(c.name);
    makeFolderWith(path, c.sddl);
    EXPECT_FALSE(claimUserDir(path)) << c.name;
  }
}

}  // namespace
}  // namespace kelm::os
