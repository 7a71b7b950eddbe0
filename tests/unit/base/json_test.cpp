/*
 * Checks how stringList reads a JSON array: null becomes an empty string, and the first element of
 * another type is reported by a pointer to it.
 */
#include "base/json.h"

#include <gtest/gtest.h>

namespace kelm {
namespace {

TEST(StringList, NullIsTheEmptyString) {
  const auto read = stringList(nlohmann::json::parse(R"(["a", null, "", "Φ"])"));
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, (std::vector<std::string>{"a", "", "", "Φ"}));
  EXPECT_EQ(stringList(nlohmann::json::array())->size(), 0u);
}

TEST(StringList, NamesTheFirstElementThatIsNoString) {
  const struct {
    const char* array;
    std::size_t bad;
  } cases[] = {{R"([1])", 0}, {R"(["a", true, 2])", 1}, {R"([null, {}])", 1}, {R"(["a", "b", ["c"]])", 2}};
  for (const auto& c : cases) {
    const auto array = nlohmann::ordered_json::parse(c.array);
    const auto read = stringList(array);
    ASSERT_FALSE(read) << c.array;
    // Compares addresses, so the error must point into array itself and not at a copy.
    EXPECT_EQ(read.error(), &array[c.bad]) << c.array;
  }
}

}  // namespace
}  // namespace kelm
