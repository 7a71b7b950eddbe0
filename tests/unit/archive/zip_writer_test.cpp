#include "archive/zip_writer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "archive/zip_reader.h"

namespace kelm {
namespace {

std::string readEntry(ZipArchive& archive, const ZipEntry& entry) {
  auto stream = archive.openEntry(entry);
  EXPECT_TRUE(stream) << entry.name;
  if (!stream) return {};
  std::string out;
  std::vector<char> buffer(4096);
  for (;;) {
    auto n = stream->read(buffer);
    EXPECT_TRUE(n) << entry.name << ": " << n.error().message;
    if (!n || *n == 0) return out;
    out.append(buffer.data(), *n);
  }
}

TEST(ZipWriter, WhatItWritesReadsBackDeflatedOrStoredWhicheverIsSmaller) {
  std::mt19937 random(7);
  std::string noise(5000, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  struct File {
    std::string name;
    std::string bytes;
    std::uint16_t method;
  };
  const std::vector<File> files = {
      {"kelm-update.log", std::string(20000, 'a') + "τέλος\n", 8},
      {"crashes/crash-20270104-101500-42.dmp", noise, 0},
      {"runtime/άδειο.log", "", 0},
  };
  ZipWriter writer;
  for (const File& f : files) ASSERT_TRUE(writer.add(f.name, f.bytes, {2027, 1, 4, 10, 15, 31}));
  const auto bytes = writer.finish();
  ASSERT_TRUE(bytes);
  auto archive = ZipArchive::openBytes(*bytes);
  ASSERT_TRUE(archive) << archive.error().message;
  ASSERT_EQ(archive->entries().size(), files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    const ZipEntry& entry = archive->entries()[i];
    EXPECT_EQ(entry.name, files[i].name);
    EXPECT_EQ(entry.method, files[i].method) << entry.name;
    EXPECT_EQ(entry.flags & (1U << 11), 1U << 11) << "names in UTF-8";
    EXPECT_EQ(readEntry(*archive, entry), files[i].bytes);
  }
  EXPECT_LT(bytes->size(), 5000u + 20000u / 10);
}

TEST(ZipWriter, RefusesAnEmptyNameAndStartsAfreshAfterFinishing) {
  ZipWriter writer;
  EXPECT_FALSE(writer.add("", "x", {}));
  ASSERT_TRUE(writer.add("a.txt", "first", {}));
  ASSERT_TRUE(writer.finish());
  ASSERT_TRUE(writer.add("b.txt", "second", {}));
  const auto bytes = writer.finish();
  ASSERT_TRUE(bytes);
  auto archive = ZipArchive::openBytes(*bytes);
  ASSERT_TRUE(archive);
  ASSERT_EQ(archive->entries().size(), 1u);
  EXPECT_EQ(archive->entries()[0].name, "b.txt");
}

}  // namespace
}  // namespace kelm
