#include "webhost/bridge_script.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

namespace kelm::webhost {
namespace {

TEST(BridgeScript, IsEmbeddedByteForByte) {
  std::ifstream file(KELM_TEST_SOURCE_DIR "/src/webhost/bridge.js", std::ios::binary);
  ASSERT_TRUE(file) << "cannot read bridge.js from the source tree";
  file.seekg(0, std::ios::end);
  std::string onDisk(static_cast<std::size_t>(file.tellg()), '\0');
  file.seekg(0);
  file.read(onDisk.data(), static_cast<std::streamsize>(onDisk.size()));
  ASSERT_FALSE(onDisk.empty());
  EXPECT_EQ(embedded::bridgeScript(), onDisk);
  // C functions get a terminated string.
  EXPECT_EQ(embedded::bridgeScript().data()[onDisk.size()], '\0');
}

TEST(JsonString, EscapesEverythingThatCouldEndOrChangeScriptText) {
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"echo", R"("echo")"},
      {"", R"("")"},
      {R"(say "hi" \ bye)", R"("say \"hi\" \\ bye")"},
      {"line\nfeed\r\t", R"("line\nfeed\r\t")"},
      {"\xE2\x80\xA8\xE2\x80\xA9", R"("\u2028\u2029")"},  // line and paragraph separators
      {"\xCE\xA9\xF0\x9F\x98\x80", R"("\u03a9\ud83d\ude00")"},
      {std::string("nul\0x", 5), R"("nul\u0000x")"},
      {"bad\xFF", R"("bad\ufffd")"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(jsonString(c.in), c.out) << c.in;
  }
}

TEST(BindingScript, IsTheBridgeCalledWithTheNameSecretAndOriginAsData) {
  const std::string script = bindingScript("pick\");alert(1);(\"", "9f\"0", "http://127.0.0.1:8091");
  const std::string_view bridge = embedded::bridgeScript();
  ASSERT_GT(script.size(), bridge.size());
  EXPECT_EQ(script.substr(0, bridge.size()), bridge);
  EXPECT_EQ(script.substr(bridge.size()), "(\"pick\\\");alert(1);(\\\"\", \"9f\\\"0\", \"http://127.0.0.1:8091\");\n");
}

TEST(AnswerMessage, CarriesIdAndAnswerAsOneJsonObject) {
  struct Case {
    std::string id;
    std::string answer;
  } cases[] = {
      {"k2x9.1", R"({"result":["C:\\Users\\a",null]})"},
      {"k2x9.2", R"({"error":"function arguments mismatch"})"},
      {"quote\"and\\slash", R"({"result":"</script>\u2028"})"},
      {"k2x9.3", " {\"result\" : 1.5} \n"},
  };
  for (const auto& c : cases) {
    const auto message = answerMessage(c.id, c.answer);
    ASSERT_TRUE(message) << c.answer;
    const auto parsed = nlohmann::json::parse(*message);
    EXPECT_EQ(parsed.size(), 2u);
    EXPECT_EQ(parsed.at("id"), c.id);
    EXPECT_EQ(parsed.at("answer"), nlohmann::json::parse(c.answer));
    EXPECT_EQ(message->find_first_of("\n\r"), std::string::npos);
  }
}

TEST(AnswerMessage, RefusesAnswersThatAreNotOneJsonValue) {
  // Pasted as text, each of these would change the message: another id, or no JSON at all.
  for (const char* answer : {"", "1,\"id\":\"other\"", "{\"result\":1}}", "{\"result\":1", "undefined", "{} {}"}) {
    EXPECT_FALSE(answerMessage("k2x9.1", answer)) << answer;
  }
}

TEST(AnswerMessage, ReplacesInvalidUtf8InTheId) {
  const auto message = answerMessage("a\xFF", "null");
  ASSERT_TRUE(message);
  EXPECT_EQ(nlohmann::json::parse(*message).at("id"), "a\xEF\xBF\xBD");
}

}  // namespace
}  // namespace kelm::webhost
