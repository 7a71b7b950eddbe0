#include "launcher/update/marker.h"

#include <gtest/gtest.h>

#include <string>

#include "os/fs.h"
#include "support/temp_dir.h"

namespace kelm {
namespace {

using test::TempDir;

TEST(Marker, IsWrittenIntoItsFolderMadeFirstAndReadBackTrimmed) {
  TempDir dir;
  const Marker marker(dir.file("runtime/deeper/held-version"));
  EXPECT_FALSE(marker.present());
  ASSERT_TRUE(marker.write(" 1.6.0\r\n"));
  EXPECT_TRUE(marker.present());
  EXPECT_EQ(marker.read(), "1.6.0");
  ASSERT_TRUE(marker.write("1.7.0"));  // replaced whole
  EXPECT_EQ(dir.read("runtime/deeper/held-version"), "1.7.0");
  ASSERT_TRUE(marker.remove());
  EXPECT_FALSE(marker.present());
  EXPECT_EQ(marker.read(), "");
}

TEST(Marker, WhatIsNoMarkerReadsEmpty) {
  TempDir dir;
  dir.write("long", std::string(kMarkerMaxBytes + 1, '1'));
  dir.write("full", std::string(kMarkerMaxBytes, '1'));
  ASSERT_TRUE(os::createDirs(dir.file("folder")));
  EXPECT_EQ(Marker(dir.file("long")).read(), "") << "longer than a marker";
  EXPECT_EQ(Marker(dir.file("full")).read().size(), kMarkerMaxBytes);
  EXPECT_EQ(Marker(dir.file("folder")).read(), "") << "a folder under the name";
  EXPECT_EQ(Marker(dir.file("missing")).read(), "");
}

}  // namespace
}  // namespace kelm
