#include "webhost/webkitgtk/page_scripts.h"

#include <algorithm>
#include <utility>

#include "os/random.h"
#include "webhost/bridge_script.h"

namespace kelm::embedded {
// The bytes of relay.js, compiled into the program.
std::string_view relayScript();
}  // namespace kelm::embedded

namespace kelm::webhost {
namespace {

// The script world of the relay: the host's channel exists there only.
constexpr const char* kRelayWorld = "kelm-relay";
constexpr std::size_t kKeyBytes = 24;

// WebKit's address patterns have no port, so they name the origin's scheme and host; the scripts
// check the whole origin themselves before anything of the page has run.
std::string addressPattern(std::string_view origin) {
  const auto hostStart = origin.find("://");
  if (hostStart == std::string_view::npos) return std::string(origin) + "/*";
  const auto portColon = origin.find(':', hostStart + 3);
  return std::string(origin.substr(0, portColon)) + "/*";
}

// `world` null: the page's own world.
void addScript(WebKitUserContentManager* content, const std::string& source, const char* world,
               const std::string& origin) {
  const std::string pattern = addressPattern(origin);
  const char* const allow[] = {pattern.c_str(), nullptr};
  const char* const* allowList = origin.empty() ? nullptr : allow;
  constexpr auto kFrames = WEBKIT_USER_CONTENT_INJECT_TOP_FRAME;
  constexpr auto kTime = WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START;
  WebKitUserScript* script =
      world ? webkit_user_script_new_for_world(source.c_str(), kFrames, kTime, world, allowList, nullptr)
            : webkit_user_script_new(source.c_str(), kFrames, kTime, allowList, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

}  // namespace

PageScripts::PageScripts(WebKitUserContentManager* content, std::string origin)
    : content_(content), origin_(std::move(origin)) {
  webkit_user_content_manager_register_script_message_handler_in_world(content_, std::string(kChannelName).c_str(),
                                                                       kRelayWorld);
}

void PageScripts::add(std::string_view name, std::string_view secret) {
  names_.emplace_back(name);
  secret_ = secret;
  install();
}

void PageScripts::renew() {
  keys_.push_back(os::randomHex(kKeyBytes).value_or(""));
  install();
}

void PageScripts::committed() {
  if (keys_.size() > 1) keys_.erase(keys_.begin(), keys_.end() - 1);
}

bool PageScripts::accepts(std::string_view key) const {
  return !key.empty() && std::ranges::find(keys_, key) != keys_.end();
}

void PageScripts::install() {
  if (keys_.empty()) keys_.push_back(os::randomHex(kKeyBytes).value_or(""));
  webkit_user_content_manager_remove_all_scripts(content_);
  for (const std::string& name : names_) addScript(content_, bindingScript(name, "", origin_), nullptr, origin_);
  // An empty origin shows every address: the relay then serves whatever document it is in.
  const std::string relay = scriptCall(embedded::relayScript(), {origin_, keys_.back(), secret_});
  addScript(content_, relay, kRelayWorld, origin_);
}

}  // namespace kelm::webhost
