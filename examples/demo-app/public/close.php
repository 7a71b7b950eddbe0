<?php
// POST /close: creates exit.flag in the data folder; the shell closes its window within half a
// second. A request from a page of another origin is refused, so that no other site open in a
// browser on this computer can close the application.
declare(strict_types=1);

header('Content-Type: text/plain; charset=utf-8');
$origin = $_SERVER['HTTP_ORIGIN'] ?? '';
$host = $_SERVER['HTTP_HOST'] ?? '';
if (($_SERVER['REQUEST_METHOD'] ?? '') !== 'POST') {
    http_response_code(405);
    header('Allow: POST');
    echo "Μόνο POST.\n";
    return;
}
if ($origin !== '' && $origin !== 'http://' . $host) {
    http_response_code(403);
    echo "Άλλη σελίδα δεν μπορεί να κλείσει την εφαρμογή.\n";
    return;
}
$data = getenv('KELM_DATA_DIR');
if ($data === false || trim($data) === '' || !is_dir($data)) {
    http_response_code(500);
    echo "Δεν υπάρχει φάκελος δεδομένων (KELM_DATA_DIR): η εφαρμογή δεν τρέχει μέσα στο Tivara Kelm.\n";
    return;
}
if (file_put_contents($data . DIRECTORY_SEPARATOR . 'exit.flag', '') === false) {
    http_response_code(500);
    echo "Δεν γράφτηκε το exit.flag.\n";
    return;
}
echo "Το παράθυρο κλείνει.\n";
