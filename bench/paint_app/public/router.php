<?php
// The page-show bench's application: one static start page at every address, and /_report, which
// keeps what the page reports in the data folder's reports.jsonl.
$path = parse_url($_SERVER['REQUEST_URI'], PHP_URL_PATH);
if ($path === '/_report') {
    $data = getenv('KELM_DATA_DIR');
    if ($data !== false && $data !== '') {
        file_put_contents($data . DIRECTORY_SEPARATOR . 'reports.jsonl', file_get_contents('php://input') . "\n", FILE_APPEND);
    }
    header('Content-Type: application/json');
    echo '{}';
    return true;
}
require __DIR__ . DIRECTORY_SEPARATOR . 'index.php';
return true;
