#include "launcher/request_guard.h"

#include "base/path.h"
#include "launcher/layout.h"
#include "os/fs.h"

namespace kelm {

const std::string_view kRequestGuard =
    "<?php\n"
    "// Written by the Tivara Kelm launcher at every start. Only the launcher's own window may talk\n"
    "// to this server: other hosts, other origins and cross-site fetches are refused. It is the\n"
    "// server's router and hands every request it lets through to the application's router; it is\n"
    "// also prepended to the scripts that router leaves to the server, which it has checked already.\n"
    "if (defined('KELM_REQUEST_GUARD')) {\n"
    "    return;\n"
    "}\n"
    "define('KELM_REQUEST_GUARD', true);\n"
    "(static function (): void {\n"
    "    $host = strtolower((string) ($_SERVER['HTTP_HOST'] ?? ''));\n"
    "    $origin = $_SERVER['HTTP_ORIGIN'] ?? null;\n"
    "    $site = strtolower((string) ($_SERVER['HTTP_SEC_FETCH_SITE'] ?? ''));\n"
    "    $ownHost = $host === '127.0.0.1:8091' || $host === 'localhost:8091';\n"
    "    $ownOrigin = $origin === null || $origin === 'http://127.0.0.1:8091' || $origin === 'http://localhost:8091';\n"
    "    if ($ownHost && $ownOrigin && $site !== 'cross-site') {\n"
    "        return;\n"
    "    }\n"
    "    http_response_code(403);\n"
    "    header('Content-Type: text/plain; charset=utf-8');\n"
    "    echo \"Forbidden\\n\";\n"
    "    exit;\n"
    "})();\n"
    "return require $_SERVER['DOCUMENT_ROOT'] . DIRECTORY_SEPARATOR . 'router.php';\n";

Result<> writeRequestGuard(const Layout& layout) {
  if (auto created = os::createDirs(parentPath(layout.requestGuard)); !created) return created;
  return os::writeFileAtomic(layout.requestGuard, kRequestGuard);
}

}  // namespace kelm
