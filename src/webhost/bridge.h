// Serving the page functions: a request {id, name, args, secret} from a document of the main window
// is read, checked against the bound function's parameters, handed to its handler on the window
// thread, and answered with data. Only documents of the application's own origin are served, and
// only requests that carry the window's secret: it is known to the bridge script of the top document
// alone, so a frame of another origin that reaches the channel itself cannot call anything.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace kelm::webhost {

inline constexpr std::string_view kArgumentsMismatch = "function arguments mismatch";
inline constexpr std::string_view kForeignOrigin = "this page may not call the launcher";

// What a handler gives back: nothing, a value, an error, or a value and an error.
struct Outcome {
  std::optional<nlohmann::json> value;
  std::optional<Error> error;
};

// A bound function: its parameters are all strings (a JSON null reads as ""), and their number is fixed.
struct Binding {
  std::size_t parameters = 0;
  std::function<Outcome(const std::vector<std::string>& args)> handler;
};

// The answer to one request: settle the page's promise `id` with `answer`, a JSON object
// {"result": …} or {"error": "text"}.
struct Answer {
  std::string id;
  std::string answer;
};

// JSON text as the page receives it: <, >, &, U+2028 and U+2029 as \u escapes, invalid UTF-8 as U+FFFD.
std::string writeJson(const nlohmann::json& value);

class Bridge {
 public:
  // A bridge with a fresh secret from the system's random source; without one (the source failed)
  // every call is rejected.
  Bridge();
  explicit Bridge(std::string secret);

  // The secret the bridge script of the top document sends with every call.
  const std::string& secret() const { return secret_; }

  void bind(std::string name, Binding binding);

  // Serves one request on the calling (window) thread. No answer for text that is not a JSON request.
  std::optional<Answer> serve(std::string_view origin, std::string_view request) const;

  // The bound names, in name order: the functions the page is to be given.
  std::vector<std::string> names() const;

 private:
  std::string secret_;
  mutable std::mutex lock_;
  std::map<std::string, Binding, std::less<>> bindings_;
};

}  // namespace kelm::webhost
