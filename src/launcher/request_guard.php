<?php
// Written by the Tivara Kelm launcher at every start. Only the launcher's own window may talk
// to this server: other hosts, other origins, cross-site fetches and every request without the
// window's cookie are refused. A window gets the cookie at /__kelm/start with its face's
// one-time token. It is the server's router and hands every request it lets through to the
// application's router; it is also prepended to the scripts that router leaves to the server,
// which it has checked already.
if (defined('KELM_REQUEST_GUARD')) {
    return;
}
define('KELM_REQUEST_GUARD', true);
(static function (): void {
    $host = strtolower((string) ($_SERVER['HTTP_HOST'] ?? ''));
    $origin = $_SERVER['HTTP_ORIGIN'] ?? null;
    $site = strtolower((string) ($_SERVER['HTTP_SEC_FETCH_SITE'] ?? ''));
    $ownHost = $host === '127.0.0.1:8091' || $host === 'localhost:8091';
    $ownOrigin = $origin === null || $origin === 'http://127.0.0.1:8091' || $origin === 'http://localhost:8091';
    $secret = (string) getenv('KELM_WINDOW_SECRET');
    $cookie = $_COOKIE['kelm_window'] ?? '';
    $known = $secret !== '' && is_string($cookie) && hash_equals($secret, $cookie);
    $path = parse_url((string) ($_SERVER['REQUEST_URI'] ?? '/'), PHP_URL_PATH);
    $ours = $ownHost && $ownOrigin && $site !== 'cross-site';
    if ($ours && $path === '/__kelm/start') {
        $to = $_GET['to'] ?? '/';
        $local = is_string($to) && preg_match('/^\/[!-~]*$/', $to) === 1 && !in_array($to[1] ?? '', ['/', '\\'], true);
        // One token per face's window, each good once: windows that start together do not race.
        $given = $_GET['token'] ?? '';
        foreach (explode(',', (string) getenv('KELM_WINDOW_START')) as $index => $token) {
            if (!$known && $token !== '' && is_string($given) && hash_equals($token, $given)
                && ($used = @fopen(__DIR__ . "/window-starts/$index.used", 'x')) !== false) {
                fclose($used);
                setcookie('kelm_window', $secret, ['path' => '/', 'httponly' => true, 'samesite' => 'Strict']);
                $known = true;
            }
        }
        if ($known) {
            header('Cache-Control: no-store');
            header('Location: ' . ($local ? $to : '/'), true, 303);
            exit;
        }
    } elseif ($ours && $known) {
        return;
    }
    http_response_code(403);
    header('Content-Type: text/plain; charset=utf-8');
    echo "Forbidden\n";
    exit;
})();
return require $_SERVER['DOCUMENT_ROOT'] . DIRECTORY_SEPARATOR . 'router.php';
