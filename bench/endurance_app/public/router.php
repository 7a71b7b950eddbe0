<?php
// The endurance run's application (bench/endurance_bench.py). The run writes what it wants of the
// page into the data folder's plan.json; the page adds what each load did to progress.json, which
// the run reads. Everything else is served as a file (endurance.js).
$data = getenv('KELM_DATA_DIR');
$path = parse_url($_SERVER['REQUEST_URI'], PHP_URL_PATH);

function readJson($file, $default) {
    $text = is_file($file) ? file_get_contents($file) : false;
    $value = $text === false ? null : json_decode($text, true);
    return is_array($value) ? $value : $default;
}

if ($path === '/' || $path === '/web') {
    $plan = readJson("$data/plan.json", ['loads' => 0]);
    $progress = readJson("$data/progress.json", []);
    require __DIR__ . '/index.php';
    return true;
}
if ($path === '/_plan') {
    header('Content-Type: application/json');
    echo json_encode(readJson("$data/plan.json", ['loads' => 0]));
    return true;
}
if ($path === '/_progress') {
    // One load's counts added to the totals; written whole under a new name, then renamed, so that a
    // server killed meanwhile leaves the totals of before, never half of them.
    $totals = readJson("$data/progress.json", []);
    $load = json_decode(file_get_contents('php://input'), true) ?: [];
    foreach ($load as $key => $value) {
        if (is_int($value)) {
            $totals[$key] = ($totals[$key] ?? 0) + $value;
        } elseif (!isset($totals[$key])) {
            $totals[$key] = $value;  // the first mismatch described stays
        }
    }
    file_put_contents("$data/progress.json.tmp", json_encode($totals, JSON_UNESCAPED_SLASHES));
    rename("$data/progress.json.tmp", "$data/progress.json");
    header('Content-Type: application/json');
    echo '{}';
    return true;
}
return false;
