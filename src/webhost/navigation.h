// Where the window may go: it shows one origin only; other addresses go to the user's browser
// (http, https and mailto) or nowhere.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace kelm::webhost {

enum class Navigation {
  stay,         // an address of the window's origin: shown in the window
  openOutside,  // http, https or mailto of elsewhere: the default browser opens it
  drop,         // every other scheme: nothing happens
};

// The rule for a top-level navigation or a new-window request to `uri` in a window that shows only
// `origin`; an empty origin lets the window show every address.
Navigation navigationRule(std::string_view uri, std::string_view origin);

// What a window keeps to: the one origin it shows (empty: every address), whether web and mail
// addresses elsewhere go to the default browser, and where an address held instead is logged.
struct Confinement {
  std::string origin;
  bool linksOutside = true;
  std::function<void(std::string_view line)> log = {};
};

// Applies the rule for the window: false when the window may show `uri`; otherwise hands it to the
// default browser where the rule says so and the window allows it, logs it where it does not, and
// returns true.
bool leaveWindowFor(std::string_view uri, const Confinement& window);

}  // namespace kelm::webhost
