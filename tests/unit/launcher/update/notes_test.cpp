/*
 * Checks the texts shown around an update: the question before it, the message after it, and the
 * change list taken from CHANGELOG.md. Long texts are cut to 900 code points plus an ellipsis,
 * which the tests count as 901. Whole messages are compared, so a change of wording or of a blank
 * line has to be made here too.
 */
#include "launcher/update/notes.h"

#include <gtest/gtest.h>

#include "base/utf.h"
#include "support/temp_dir.h"

namespace kelm {
namespace {

std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// The limit counts code points, not bytes: 900 Greek letters take 1800 bytes and still pass whole.
// With 899 x and two more letters the total is 901, so ω is kept as the 900th and ψ gives way to
// the ellipsis.
TEST(ClipBoxText, CutsAfterExactly900CodePoints) {
  const std::string exact = repeat("α", 900);
  EXPECT_EQ(clipBoxText(exact), exact);
  EXPECT_EQ(clipBoxText(exact + "β"), exact + "\u2026");
  EXPECT_EQ(clipBoxText(repeat("x", 899) + "ωψ"), repeat("x", 899) + "ω\u2026");
  EXPECT_EQ(clipBoxText(""), "");
}

TEST(UpdatePrompt, TheWholeTextWithAndWithoutNotes) {
  LatestInfo info;
  info.Version = "1.6.0";
  EXPECT_EQ(updatePrompt("1.5.11", info),
            "Υπάρχει νέα έκδοση 1.6.0\n(έχεις την 1.5.11).\n\nΗ αναβάθμιση είναι δωρεάν.\n"
            "\nΘέλεις να την εγκαταστήσεις τώρα;\nΜετά το Ναι κατεβαίνει η έκδοση — μην κλείσεις το πρόγραμμα.");
  // The blank entry must not leave an empty bullet.
  info.Changelog = {"Γρηγορότερη εκτύπωση", " "};
  EXPECT_EQ(updatePrompt("1.5.11", info),
            "Υπάρχει νέα έκδοση 1.6.0\n(έχεις την 1.5.11).\n\nΗ αναβάθμιση είναι δωρεάν.\n"
            "\nΤι άλλαξε:\n\u2022 Γρηγορότερη εκτύπωση\n"
            "\nΘέλεις να την εγκαταστήσεις τώρα;\nΜετά το Ναι κατεβαίνει η έκδοση — μην κλείσεις το πρόγραμμα.");
}

TEST(UpdatePrompt, LongNotesPushTheQuestionOut) {
  LatestInfo info;
  info.Version = "2.0.0";
  // The limit applies to the finished text, not to the notes alone. The 2000 letters run past it,
  // and the question after them is cut away.
  info.Notes = repeat("Ω", 2000);
  const std::string text = updatePrompt("1.0.0", info);
  EXPECT_EQ(codePointCount(text), 901u);
  EXPECT_TRUE(text.ends_with("ΩΩ\u2026"));
  EXPECT_EQ(text.find("Θέλεις"), std::string::npos);
}

TEST(ChangelogItems, OnlyTheDashItemsOfTheVersionsSection) {
  // A section is found by the first word after "## ", so the date behind 1.6.0 does not matter,
  // and it must match whole: 1.6 finds nothing. Items need a dash at the very start of the line
  // and a space after it.
  const std::string changelog =
      "# Αλλαγές\r\n"
      "- before any heading\r\n"
      "## 1.6.0 — 2026-08-14\r\n"
      "- Πρώτο  \r\n"
      "  - indented\r\n"
      "* asterisk\r\n"
      "-no space\r\n"
      "### 1.6.0\r\n"
      "plain text\r\n"
      "## 1.5.11\r\n"
      "- old\r\n";
  EXPECT_EQ(changelogItems(changelog, "1.6.0"), "\u2022 Πρώτο");
  EXPECT_EQ(changelogItems(changelog, "1.5.11"), "\u2022 old");
  EXPECT_EQ(changelogItems(changelog, "1.6"), "");
}

TEST(ChangelogItems, Cases) {
  // A version whose heading appears twice collects the items of both sections. A tab ends the
  // heading's first word just as a space does, and the version asked for is not trimmed, so "1.6.0
  // " finds nothing.
  struct Case {
    const char* changelog;
    const char* version;
    const char* items;
  } cases[] = {
      {"## v1.6.0\n- a\n", "1.6.0", ""},                      // the letter v makes another name
      {"## 1.6.0\n- \n- b\n", "1.6.0", "\u2022 \n\u2022 b"},  // an empty item is the bullet alone
      {"## 1.6.0\n- a\n## 1.7.0\n- b\n## 1.6.0\n- c", "1.6.0", "\u2022 a\n\u2022 c"},
      {"## 1.6.0\n- a\n## \n- b\n", "1.6.0", "\u2022 a"},     // a heading without a word ends the section
      {"##1.6.0\n- a\n", "1.6.0", ""},
      {"## 1.6.0\tbeta\n- a\r\r\n", "1.6.0", "\u2022 a"},
      {"- a\n", "", ""},
      {"## 1.6.0\n- a\n", "1.6.0 ", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(changelogItems(c.changelog, c.version), c.items) << c.changelog;
}

TEST(ChangelogNotes, ReadsTheAppFoldersFileAndIsEmptyWithoutIt) {
  test::TempDir app;
  // A missing file is no error: the caller gets the same empty text as for a version without
  // items.
  EXPECT_EQ(changelogNotes(app.path(), "1.6.0"), "");
  app.write("CHANGELOG.md", "## 1.6.0\n- Νέο\n");
  EXPECT_EQ(changelogNotes(app.path(), "1.6.0"), "\u2022 Νέο");
}

TEST(UpdatedMessage, WithAndWithoutChanges) {
  EXPECT_EQ(updatedMessage("1.6.0", ""), "Το Tivara Kelm ενημερώθηκε στην έκδοση 1.6.0.\nΗ αναβάθμιση ήταν δωρεάν.");
  // Changes made of white space alone count as none, so no heading stands over an empty list.
  EXPECT_EQ(updatedMessage("1.6.0", " \n "), "Το Tivara Kelm ενημερώθηκε στην έκδοση 1.6.0.\nΗ αναβάθμιση ήταν δωρεάν.");
  EXPECT_EQ(updatedMessage("1.6.0", "\u2022 a\n\u2022 b"),
            "Το Tivara Kelm ενημερώθηκε στην έκδοση 1.6.0.\nΗ αναβάθμιση ήταν δωρεάν.\n\nΤι άλλαξε:\n\u2022 a\n\u2022 b");
  // Each line is 9 code points, so 200 of them make 1800 and the message is cut to 900 plus the
  // ellipsis.
  const std::string text = updatedMessage("1.6.0", repeat("\u2022 γραμμή\n", 200));
  EXPECT_EQ(codePointCount(text), 901u);
  EXPECT_TRUE(text.ends_with("\u2026"));
}

}  // namespace
}  // namespace kelm
