#include "launcher/request_guard.h"

#include "base/path.h"
#include "launcher/layout.h"
#include "os/fs.h"

namespace kelm {

const std::string_view kRequestGuard =
    "<?php\n"
    "// Written by the Tivara Kelm launcher at every start. Only the launcher's own window may talk\n"
    "// to this server: other hosts, other origins, cross-site fetches and every request without the\n"
    "// window's cookie are refused. The window gets the cookie at /__kelm/start with the start's\n"
    "// one-time token. It is the server's router and hands every request it lets through to the\n"
    "// application's router; it is also prepended to the scripts that router leaves to the server,\n"
    "// which it has checked already.\n"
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
    "    $secret = (string) getenv('KELM_WINDOW_SECRET');\n"
    "    $cookie = $_COOKIE['kelm_window'] ?? '';\n"
    "    $known = $secret !== '' && is_string($cookie) && hash_equals($secret, $cookie);\n"
    "    $path = parse_url((string) ($_SERVER['REQUEST_URI'] ?? '/'), PHP_URL_PATH);\n"
    "    $ours = $ownHost && $ownOrigin && $site !== 'cross-site';\n"
    "    if ($ours && $path === '/__kelm/start') {\n"
    "        $to = $_GET['to'] ?? '/';\n"
    "        $local = is_string($to) && preg_match('/^\\/[!-~]*$/', $to) === 1 && !in_array($to[1] ?? '', ['/', "
    "'\\\\'], true);\n"
    "        $token = (string) getenv('KELM_WINDOW_START');\n"
    "        $given = $_GET['token'] ?? '';\n"
    "        if (!$known && $token !== '' && is_string($given) && hash_equals($token, $given)\n"
    "            && ($used = @fopen(__DIR__ . DIRECTORY_SEPARATOR . 'window-start.used', 'x')) !== false) {\n"
    "            fclose($used);\n"
    "            setcookie('kelm_window', $secret, ['path' => '/', 'httponly' => true, 'samesite' => 'Strict']);\n"
    "            $known = true;\n"
    "        }\n"
    "        if ($known) {\n"
    "            header('Cache-Control: no-store');\n"
    "            header('Location: ' . ($local ? $to : '/'), true, 303);\n"
    "            exit;\n"
    "        }\n"
    "    } elseif ($ours && $known) {\n"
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
  (void)os::removeAll(layout.windowStartUsed);  // the token of an earlier start
  return os::writeFileAtomic(layout.requestGuard, kRequestGuard);
}

}  // namespace kelm
