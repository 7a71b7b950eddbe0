#include "launcher/update/manifest.h"

#include <gtest/gtest.h>

namespace kelm {
namespace {

TEST(DecodeManifest, EveryField) {
  // The time zone counts: 12:00 at +02:00 is 10:00 UTC, which gives the 1789293600 seconds
  // expected below. The hash keeps its letter case as sent, and unknown keys are skipped even when
  // they hold nested values.
  const auto info = decodeManifest(R"({"version":"1.6.0","url":"https://h/app.zip","sha256":"AB12",
      "exe_url":"https://h/TivaraKelm.exe","exe_sha256":"cd34","notes":"Νέα","changelog":["a","b"],
      "free":true,"unknown":{"x":[1,2]},"size":2000000,"exe_size":0,"expires":"2026-09-13T12:00:00+02:00"})");
  ASSERT_TRUE(info) << info.error().message;
  EXPECT_EQ(info->Version, "1.6.0");
  EXPECT_EQ(info->URL, "https://h/app.zip");
  EXPECT_EQ(info->SHA256, "AB12");
  EXPECT_EQ(info->ExeURL, "https://h/TivaraKelm.exe");
  EXPECT_EQ(info->ExeSHA256, "cd34");
  EXPECT_EQ(info->Notes, "Νέα");
  EXPECT_EQ(info->Changelog, (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(info->Free);
  EXPECT_EQ(info->Size, 2000000u);
  EXPECT_EQ(info->ExeSize, 0u);
  EXPECT_EQ(info->Expires, 1789293600);
}

TEST(DecodeManifest, KeysInAnyLetterCaseTheLaterSpellingWins) {
  // Url and url fill the same field, so u2, the later one, replaces u1.
  const auto info = decodeManifest(R"({"VERSION":"1.0","Exe_SHA256":"ff","Url":"u1","url":"u2"})");
  ASSERT_TRUE(info) << info.error().message;
  EXPECT_EQ(info->Version, "1.0");
  EXPECT_EQ(info->ExeSHA256, "ff");
  EXPECT_EQ(info->URL, "u2");
}

TEST(DecodeManifest, MissingKeysAndNullLeaveFieldsEmpty) {
  // A bare null as the whole document is accepted like an empty object.
  for (const char* body : {"{}", R"({"version":null,"changelog":null,"free":null})", "null"}) {
    const auto info = decodeManifest(body);
    ASSERT_TRUE(info) << body << ": " << info.error().message;
    EXPECT_EQ(info->Version, "") << body;
    EXPECT_TRUE(info->Changelog.empty()) << body;
    EXPECT_FALSE(info->Free) << body;
    EXPECT_FALSE(info->Size) << body;
    EXPECT_FALSE(info->Expires) << body;
  }
}

TEST(DecodeManifest, OnlyTheFirstValueIsRead) {
  // Reading stops at the closing brace: a second object does not override the first, and bytes
  // that could not be JSON do no harm there.
  for (const char* body : {R"({"version":"2.0"} trailing bytes)", R"({"version":"2.0"}{"version":"3.0"})",
                           "{\"version\":\"2.0\"}\n\n\x01\xff"}) {
    const auto info = decodeManifest(body);
    ASSERT_TRUE(info) << body << ": " << info.error().message;
    EXPECT_EQ(info->Version, "2.0");
  }
}

TEST(DecodeManifest, AnInvalidUtf8ByteInAStringReadsAsReplacement) {
  // The byte e9 opens a longer sequence that the space breaks off, so it gives one replacement
  // sign and the space survives. The pair ce bd is a whole letter; the last ce stands alone and
  // must not swallow the closing quote.
  const auto info =
      decodeManifest("{\"version\":\"1.6.0\",\"notes\":\"caf\xe9 \xce\xbd\xce\",\"changelog\":[\"\xff\"]}");
  ASSERT_TRUE(info) << info.error().message;
  EXPECT_EQ(info->Version, "1.6.0");
  EXPECT_EQ(info->Notes, "caf\uFFFD \u03BD\uFFFD");
  EXPECT_EQ(info->Changelog, (std::vector<std::string>{"\uFFFD"}));
}

TEST(DecodeManifest, FailsForBrokenJsonAndWrongTypes) {
  // Besides broken syntax, these are valid JSON of the wrong kind. An array or a string is no
  // manifest, and 1e3 is refused as a size although its value is whole. An expiry must be text
  // with date and time: the bare number 1789293600 fails, and so does a date alone.
  for (const char* body : {"",
                           "   ",
                           "{",
                           R"({"version":"1.0",})",
                           "<html>",
                           R"({"free":"yes"})",
                           R"({"free":1})",
                           R"({"changelog":"one"})",
                           R"({"changelog":["a",2]})",
                           R"({"version":1.6})",
                           R"({"Sha256":["x"]})",
                           R"(["version","1.0"])",
                           R"("1.6.0")",
                           R"({"notes":"\u00"})",
                           R"({"size":-1})",
                           R"({"size":1.5})",
                           R"({"exe_size":"12"})",
                           R"({"size":1e3})",
                           R"({"expires":1789293600})",
                           R"({"expires":"2026-09-13"})",
                           R"({"expires":"next month"})"}) {
    EXPECT_FALSE(decodeManifest(body)) << body;
  }
}

// What the user reads in the box: a sentence of ours, the reader's detail after it.
TEST(DecodeManifest, EmptyBrokenAndNulFailuresAreWorded) {
  const std::string empty = "η περιγραφή της ενημέρωσης (latest.json) είναι κενή";
  const std::string notJson = "η περιγραφή της ενημέρωσης (latest.json) δεν είναι έγκυρο JSON:\n";
  const struct {
    std::string body;
    std::string failure;  // the whole text, or its beginning when it ends in "\n"
  } cases[] = {
      {"", empty},
      {" \r\n\t", empty},
      {"{", notJson},
      {"<html>", notJson},
      {R"({"version":"1.6.0\u0000 and more"})",
       "η περιγραφή της ενημέρωσης (latest.json) έχει χαρακτήρα NUL στο πεδίο \"version\""},
      {R"({"Notes":"a\u0000"})", "η περιγραφή της ενημέρωσης (latest.json) έχει χαρακτήρα NUL στο πεδίο \"Notes\""},
      {R"({"changelog":["ok","\u0000"]})",
       "η περιγραφή της ενημέρωσης (latest.json) έχει χαρακτήρα NUL στο πεδίο \"changelog\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    const auto info = decodeManifest(c.body);
    ASSERT_FALSE(info);
    if (c.failure.ends_with('\n')) {
      EXPECT_TRUE(info.error().message.starts_with(c.failure)) << info.error().message;
      EXPECT_GT(info.error().message.size(), c.failure.size()) << "the reader's detail follows";
    } else {
      EXPECT_EQ(info.error().message, c.failure);
    }
  }
}

TEST(LatestNotes, NotesElseTheChangelogAsBullets) {
  // Notes win whenever something is left after trimming; the changelog is then ignored. Otherwise
  // each entry is trimmed and given a bullet, and blank entries are dropped.
  struct Case {
    std::string notes;
    std::vector<std::string> changelog;
    std::string expected;
  } cases[] = {
      {"  Διορθώσεις\n", {"ignored"}, "Διορθώσεις"},
      {"   ", {"Πρώτο", "   ", "  Δεύτερο  "}, "\u2022 Πρώτο\n\u2022 Δεύτερο"},
      {"", {}, ""},
      {"\u00a0\u2003", {"", " \t"}, ""},  // no-break and em spaces are white space too
  };
  for (const auto& c : cases) {
    LatestInfo info;
    info.Notes = c.notes;
    info.Changelog = c.changelog;
    EXPECT_EQ(latestNotes(info), c.expected) << c.notes;
  }
}

}  // namespace
}  // namespace kelm
