<?php
// Test application: records what the server process sees and what the page reports, so the
// end-to-end tests can read it from the per-user data folder.
$data = getenv('KELM_DATA_DIR');
$path = parse_url($_SERVER['REQUEST_URI'], PHP_URL_PATH);

function record($data, $file, $value) {
    if ($data !== false && $data !== '') {
        file_put_contents($data . DIRECTORY_SEPARATOR . $file, json_encode($value, JSON_UNESCAPED_UNICODE | JSON_UNESCAPED_SLASHES) . "\n", FILE_APPEND);
    }
}

record($data, 'requests.jsonl', [
    'path' => $path,
    'kiosk' => getenv('KELM_KIOSK'),
    'data_dir' => $data,
    'cwd' => getcwd(),
    'argv' => $_SERVER['argv'] ?? null,
]);

if ($path === '/_report') {
    record($data, 'reports.jsonl', json_decode(file_get_contents('php://input'), true));
    header('Content-Type: application/json');
    echo '{}';
    return true;
}
if ($path === '/_exit') {
    touch($data . DIRECTORY_SEPARATOR . 'exit.flag');
    echo 'bye';
    return true;
}
// flood.txt in the data folder: the first page writes that many MB of numbered 100-byte lines to
// the server's output, then "flood done".
$flood = $data === false ? '' : $data . DIRECTORY_SEPARATOR . 'flood.txt';
if ($path === '/' && $flood !== '' && is_file($flood)) {
    $lines = intdiv((int) file_get_contents($flood) * 1048576, 100);
    unlink($flood);
    $err = fopen('php://stderr', 'w');
    for ($i = 0; $i < $lines; $i += 500) {
        $chunk = '';
        for ($j = $i; $j < min($i + 500, $lines); $j++) {
            $chunk .= sprintf("flood %08d %s\n", $j, str_repeat('x', 84));
        }
        fwrite($err, $chunk);
    }
    fwrite($err, "flood done\n");
    fclose($err);
}
if ($path === '/' || $path === '/studio/login' || $path === '/web') {
    require __DIR__ . '/index.php';
    return true;
}
return false;
