// The start's secret that lets a request through the request guard: only the launcher, its web
// views and PHP know it. PHP gets it through its environment, never a command line. A web view gets
// it as a cookie (HttpOnly, SameSite=Strict, host 127.0.0.1, no expiry) when it first opens the start
// address: a one-time token in that address makes the guard answer with the cookie and a redirect to
// the page asked for. Each face's window has a token of its own, good once per start, so that windows
// opened at the same moment do not race for one; a window that already holds the cookie is sent on
// at once. Every other request without the cookie gets 403.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/cmdline.h"

namespace kelm {

// The variables of PHP's environment: the cookie's value, and the start addresses' one-time tokens
// (one per face, in Face's order, joined by ",").
inline constexpr std::string_view kCookieVariable = "KELM_WINDOW_SECRET";
inline constexpr std::string_view kStartTokenVariable = "KELM_WINDOW_START";
// The cookie the request guard sets and asks for.
inline constexpr std::string_view kWindowCookieName = "kelm_window";

struct ServerSecret {
  std::string cookie;
  std::array<std::string, kFaceCount> startTokens;  // indexed by Face
};

// Fresh values from the system's random source; all empty when it fails, and then the guard lets
// nothing through.
ServerSecret newServerSecret();

// The entries of PHP's environment that carry the secret.
std::vector<std::string> secretEnvironment(const ServerSecret& secret);

// The one-time start address that leads the face's window to `page` (an address of
// http://127.0.0.1:8091) with the cookie set on the way.
std::string startAddress(const ServerSecret& secret, Face face, std::string_view page);

}  // namespace kelm
