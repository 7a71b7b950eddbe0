// The request guard: a small PHP script (request_guard.php, compiled into the program) that PHP runs
// before the application's router for every request. PHP's built-in server does not prepend
// auto_prepend_file to its router script, so the guard is the server's router and requires
// app\public\router.php (the document root's router) itself; as auto_prepend_file it also stands
// before any script that router leaves to the server. It refuses with 403 what does not come from
// the application's own window: a Host other than 127.0.0.1:8091 or localhost:8091 (DNS rebinding),
// an Origin other than the application's own, cross-site fetches of pages in the user's browser, and
// every request without the window's cookie (launcher/server_secret.h); a face's one-time start token
// is marked used by a file named by its place in the list (0.used …) in window-starts beside the
// guard. The launcher writes the guard into the per-user runtime folder at every start, so that an
// old or altered copy never stays in force.
#pragma once

#include "base/result.h"
#include "launcher/layout.h"

namespace kelm {

// Writes the guard (creating its folder) and makes the folder of the token marks afresh, empty. A guard
// that cannot be written is a failure: PHP would refuse every request without it.
Result<> writeRequestGuard(const Layout& layout);

}  // namespace kelm
