/*
 * Holds decodeBase64 to strict decoding: one table pairs texts with their exact bytes, the other
 * lists texts that must give no result.
 */
#include "base/base64.h"

#include <gtest/gtest.h>

namespace kelm {
namespace {

TEST(Base64, DecodesCanonicalText) {
  const struct {
    std::string_view text;
    std::string_view bytes;
  } cases[] = {
      {"", ""},
      {"Zg==", "f"},
      {"Zm8=", "fo"},
      {"Zm9v", "foo"},
      {"Zm9vYmFy", "foobar"},
      {"+/8=", "\xfb\xff"},
      {"AA==", std::string_view("\0", 1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto bytes = decodeBase64(c.text);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes, c.bytes);
  }
}

TEST(Base64, RefusesAnythingElse) {
  // In "Zh==" the h stands for 33, whose low four bits are 0001; the g of the accepted "Zg=="
  // stands for 32 and leaves zeros there.
  for (std::string_view text : {"Zg=", "Zg", "Zm9vY", "Zg==Zg==", "Z===", "====", "Zm9 v", "Zm9v\n", "Zm-_",
                                "Zh==",  // bits left over that are not zero
                                "Zm9=", "Z\xce\xb1=="}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(decodeBase64(text));
  }
}

}  // namespace
}  // namespace kelm
