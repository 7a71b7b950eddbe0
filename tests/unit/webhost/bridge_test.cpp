#include "webhost/bridge.h"

#include <gtest/gtest.h>

#include "webhost/app_address.h"

namespace kelm::webhost {
namespace {

constexpr std::string_view kOrigin = "http://127.0.0.1:8091/studio/login";
constexpr std::string_view kSecret = "5ec7e7";

// The request as the window's bridge script sends it: with the secret first.
std::string withSecret(std::string_view request) {
  return "{\"secret\":\"" + std::string(kSecret) + "\"," + std::string(request.substr(1));
}

class BridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bridge.bind("browseFolder", {1, [this](const std::vector<std::string>& args) {
                                   calls.push_back("browseFolder(" + args[0] + ")");
                                   return Outcome{nlohmann::json(args[0] + "!"), std::nullopt};
                                 }});
    bridge.bind("pickImages", {0, [](const std::vector<std::string>&) {
                                 return Outcome{nlohmann::json(std::vector<std::string>{}), std::nullopt};
                               }});
    bridge.bind("addPrinter", {0, [this](const std::vector<std::string>&) {
                                 return printerFails ? Outcome{std::nullopt, Error{"rundll32: not found"}} : Outcome{};
                               }});
    bridge.bind("both", {0, [](const std::vector<std::string>&) {
                           return Outcome{nlohmann::json(1), Error{"and an error"}};
                         }});
  }

  std::optional<std::string> answer(std::string_view request, std::string_view origin = kOrigin) {
    const auto a = bridge.serve(origin, withSecret(request));
    if (!a) return std::nullopt;
    EXPECT_EQ(a->id, "d1-7");
    return a->answer;
  }

  Bridge bridge{std::string(kSecret)};
  std::vector<std::string> calls;
  bool printerFails = false;
};

TEST_F(BridgeTest, AnswersByTheTable) {
  struct Case {
    const char* request;
    const char* answer;
  } cases[] = {
      {R"({"id":"d1-7","name":"browseFolder","args":["C:\\x"]})", R"({"result":"C:\\x!"})"},
      {R"({"id":"d1-7","name":"browseFolder","args":[null]})", R"({"result":"!"})"},
      {R"({"id":"d1-7","name":"browseFolder","args":[]})", R"({"error":"function arguments mismatch"})"},
      {R"({"id":"d1-7","name":"browseFolder","args":["a","b"]})", R"({"error":"function arguments mismatch"})"},
      {R"({"id":"d1-7","name":"pickImages","args":[1]})", R"({"error":"function arguments mismatch"})"},
      {R"({"id":"d1-7","name":"pickImages","args":[]})", R"({"result":[]})"},
      {R"({"id":"d1-7","name":"addPrinter","args":[]})", R"({"result":null})"},
      {R"({"id":"d1-7","name":"addPrinter","args":[null]})", R"({"error":"function arguments mismatch"})"},
      {R"({"id":"d1-7","name":"nothing","args":[1,2,3]})", R"({"result":null})"},
      {R"({"id":"d1-7","name":"both","args":[]})", R"({"error":"and an error"})"},
  };
  for (const auto& c : cases) EXPECT_EQ(answer(c.request), c.answer) << c.request;
}

TEST_F(BridgeTest, AWrongTypeIsRejectedWithTheReadersTextAndCallsNothing) {
  for (const char* arg : {"42", "true", "{}", "[\"x\"]"}) {
    const auto a = answer(std::string(R"({"id":"d1-7","name":"browseFolder","args":[)") + arg + "]}");
    ASSERT_TRUE(a);
    const auto parsed = nlohmann::json::parse(*a);
    ASSERT_TRUE(parsed.contains("error")) << *a;
    EXPECT_NE(parsed["error"].get<std::string>().find("type must be string"), std::string::npos) << *a;
  }
  EXPECT_TRUE(calls.empty());
}

TEST_F(BridgeTest, RequestsThatAreNotJsonGetNoAnswer) {
  for (const char* request : {"", "not json", "{\"id\":\"d1-7\"", "[1,2]", "{\"name\":\"pickImages\"}",
                              R"({"id":7,"name":"pickImages","args":[]})"}) {
    EXPECT_FALSE(bridge.serve(kOrigin, request)) << request;
  }
}

TEST_F(BridgeTest, ErrorsOfHandlersRejectWithTheirText) {
  printerFails = true;
  EXPECT_EQ(answer(R"({"id":"d1-7","name":"addPrinter","args":[]})"), R"({"error":"rundll32: not found"})");
}

TEST_F(BridgeTest, OnlyTheApplicationsOriginIsServed) {
  const char* request = R"({"id":"d1-7","name":"browseFolder","args":["x"]})";
  for (const char* origin : {"http://127.0.0.1:8091", "http://127.0.0.1:8091/", "http://127.0.0.1:8091/web?x=1"}) {
    EXPECT_EQ(answer(request, origin), R"({"result":"x!"})") << origin;
  }
  for (const char* origin : {"https://127.0.0.1:8091/", "http://localhost:8091/", "http://127.0.0.1:80910/",
                             "http://127.0.0.1:8091@evil.example/", "about:blank", "", "file:///C:/x.html"}) {
    EXPECT_EQ(answer(request, origin), R"({"error":"this page may not call the launcher"})") << origin;
  }
  EXPECT_EQ(calls.size(), 3u);
}

TEST_F(BridgeTest, OnlyRequestsWithTheWindowsSecretAreServed) {
  const std::string call = R"("id":"d1-7","name":"browseFolder","args":["x"])";
  for (const std::string secret : {R"()", R"(,"secret":"")", R"(,"secret":"5ec7e")", R"(,"secret":"5ec7e70")",
                                   R"(,"secret":"5EC7E7")", R"(,"secret":null)", R"(,"secret":["5ec7e7"])"}) {
    const auto a = bridge.serve(kOrigin, "{" + call + secret + "}");
    ASSERT_TRUE(a) << secret;
    EXPECT_EQ(a->answer, R"({"error":"this page may not call the launcher"})") << secret;
  }
  EXPECT_TRUE(calls.empty());
  const auto served = bridge.serve(kOrigin, "{" + call + R"(,"secret":"5ec7e7"})");
  ASSERT_TRUE(served);
  EXPECT_EQ(served->answer, R"({"result":"x!"})");
}

TEST(BridgeSecret, IsFreshForEveryBridgeAndAnEmptyOneServesNothing) {
  const Bridge first;
  const Bridge second;
  EXPECT_EQ(first.secret().size(), 48u);
  EXPECT_EQ(first.secret().find_first_not_of("0123456789abcdef"), std::string::npos) << first.secret();
  EXPECT_NE(first.secret(), second.secret());

  Bridge none{""};
  bool called = false;
  none.bind("f", {0, [&](const std::vector<std::string>&) {
                    called = true;
                    return Outcome{};
                  }});
  const auto a = none.serve(kAppOrigin, R"({"id":"1","name":"f","args":[],"secret":""})");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->answer, R"({"error":"this page may not call the launcher"})");
  EXPECT_FALSE(called);
}

TEST(WriteJson, EscapesWhatCouldEndAScriptAndReplacesInvalidBytes) {
  EXPECT_EQ(writeJson("</script><b>&"), R"("\u003c/script\u003e\u003cb\u003e\u0026")");
  EXPECT_EQ(writeJson("a\u2028b\u2029c"), R"("a\u2028b\u2029c")");
  EXPECT_EQ(writeJson(std::string("ok\xff\xc3(", 5)), "\"ok\xEF\xBF\xBD\xEF\xBF\xBD(\"");
  EXPECT_EQ(writeJson(std::vector<std::string>{}), "[]");
  EXPECT_EQ(writeJson("Φωτογραφίες\\2026"), "\"Φωτογραφίες\\\\2026\"");
}

}  // namespace
}  // namespace kelm::webhost
