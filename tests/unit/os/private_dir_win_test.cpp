#include "os/private_dir.h"

#include <gtest/gtest.h>

#include <string_view>

#include "os/fs.h"
#include "os/win/windows_internal.h"
#include "support/temp_dir.h"
// These need the types of windows.h.
#include <aclapi.h>
#include <sddl.h>

namespace kelm::os {
namespace {

// A folder made with the access list given in SDDL; false when the system did not keep that list
// (Wine takes the rights of a folder from the host's mode bits).
bool makeFolderWith(const std::string& path, const wchar_t* sddl, const wchar_t* expectedAce) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  EXPECT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor, nullptr));
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
  const BOOL created = ::CreateDirectoryW(win::wide(path).c_str(), &attributes);
  ::LocalFree(descriptor);
  EXPECT_TRUE(created) << path;
  PSECURITY_DESCRIPTOR kept = nullptr;
  if (::GetNamedSecurityInfoW(win::wide(path).c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                              nullptr, nullptr, &kept) != ERROR_SUCCESS)
    return false;
  LPWSTR text = nullptr;
  const bool converted = ::ConvertSecurityDescriptorToStringSecurityDescriptorW(
      kept, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr);
  const bool hasAce = converted && std::wstring_view(text).find(expectedAce) != std::wstring_view::npos;
  ::LocalFree(text);
  ::LocalFree(kept);
  return hasAce;
}

TEST(ClaimUserDirWin, AFolderOthersMayChangeIsRefused) {
  test::TempDir dir;
  struct Case {
    const char* name;
    const wchar_t* sddl;
    const wchar_t* ace;
  } cases[] = {
      {"everyone-full", L"D:P(A;OICI;FA;;;WD)", L"FA;;;WD"},
      {"users-write", L"D:P(A;OICI;FA;;;SY)(A;OICI;0x1301bf;;;BU)", L";;;BU"},
  };
  for (const auto& c : cases) {
    const std::string path = dir.file(c.name);
    if (!makeFolderWith(path, c.sddl, c.ace)) GTEST_SKIP() << "the system keeps no access list of a folder's own";
    EXPECT_FALSE(claimUserDir(path)) << c.name;
  }
}

}  // namespace
}  // namespace kelm::os
