<?php
// Router of PHP's built-in server for the demo application. The three faces of the application
// are rendered by index.php; POST /close asks the shell to close its window by creating exit.flag
// in the data folder the shell gives us (KELM_DATA_DIR); /assets/ is served as files.
declare(strict_types=1);

$path = parse_url($_SERVER['REQUEST_URI'] ?? '/', PHP_URL_PATH);
$path = is_string($path) ? $path : '/';

if ($path === '/close') {
    require __DIR__ . '/close.php';
    return true;
}
if ($path === '/' || $path === '/studio/login' || $path === '/web') {
    require __DIR__ . '/index.php';
    return true;
}
if (str_starts_with($path, '/assets/') && !str_contains($path, '..')) {
    return false;  // the built-in server sends the file from the document root
}
http_response_code(404);
header('Content-Type: text/plain; charset=utf-8');
echo "Η σελίδα δεν βρέθηκε.\n";
return true;
