<?php
// The three faces of the demo application, chosen by the address the shell opens.
declare(strict_types=1);

$path = parse_url($_SERVER['REQUEST_URI'] ?? '/', PHP_URL_PATH);
$faces = [
    '/' => ['Περίπτερο εκτύπωσης', 'Διάλεξε φωτογραφίες και τύπωσέ τες εδώ και τώρα.'],
    '/studio/login' => ['Στούντιο παραγγελιών', 'Σύνδεση του προσωπικού για τις παραγγελίες του καταστήματος.'],
    '/web' => ['Online σελίδα', 'Οι παραγγελίες που έρχονται από το διαδίκτυο.'],
];
[$title, $lead] = $faces[$path] ?? $faces['/'];

$version = @file_get_contents(dirname(__DIR__) . DIRECTORY_SEPARATOR . 'VERSION');
$version = $version === false || trim($version) === '' ? '—' : trim($version);
$dataDir = getenv('KELM_DATA_DIR');
$kiosk = getenv('KELM_KIOSK');

function e(string $text): string {
    return htmlspecialchars($text, ENT_QUOTES | ENT_SUBSTITUTE, 'UTF-8');
}
?><!doctype html>
<html lang="el">
<head>
<meta charset="utf-8">
<title>Tivara Kelm — <?= e($title) ?></title>
<link rel="stylesheet" href="/assets/demo.css">
</head>
<body>
<main>
  <header>
    <h1>Tivara Kelm <span class="tag">επίδειξη</span></h1>
    <p class="version">Έκδοση εφαρμογής <strong id="version"><?= e($version) ?></strong></p>
    <nav>
      <?php foreach ($faces as $href => [$name]): ?>
        <a href="<?= e($href) ?>"<?= $href === $path ? ' class="current"' : '' ?>><?= e($name) ?></a>
      <?php endforeach ?>
    </nav>
  </header>

  <section class="card">
    <h2><?= e($title) ?></h2>
    <p><?= e($lead) ?></p>
    <?php if ($path === '/studio/login'): ?>
      <form id="login" class="row">
        <input name="user" placeholder="Χρήστης" autocomplete="off">
        <input name="password" type="password" placeholder="Κωδικός">
        <button type="submit">Σύνδεση</button>
      </form>
    <?php endif ?>
  </section>

  <section class="card">
    <h2>Λειτουργίες του κελύφους</h2>
    <div class="row">
      <input id="start" placeholder="Φάκελος εκκίνησης (κενό: ο φάκελος του χρήστη)">
      <button data-call="browseFolder" data-args="start">Επιλογή φακέλου…</button>
    </div>
    <div class="row">
      <button data-call="pickImages">Διάλεξε φωτογραφίες…</button>
      <button data-call="addPrinter">Προσθήκη εκτυπωτή…</button>
    </div>
    <div class="row">
      <button class="quiet" data-call="browseFolder" data-args="none">Φάκελος χωρίς όρισμα</button>
      <button class="quiet" data-call="pickImages" data-args="extra">Φωτογραφίες με περιττό όρισμα</button>
    </div>
    <ol id="answers" reversed></ol>
  </section>

  <section class="card facts">
    <h2>Τι δίνει το κέλυφος στον διακομιστή</h2>
    <dl>
      <dt>KELM_KIOSK</dt><dd><?= e($kiosk === false ? '(δεν δόθηκε)' : $kiosk) ?></dd>
      <dt>KELM_DATA_DIR</dt><dd><?= e($dataDir === false ? '(δεν δόθηκε)' : $dataDir) ?></dd>
    </dl>
  </section>

  <footer>
    <span id="status"></span>
    <a href="https://example.com/" target="_blank" rel="noopener">Ο ιστότοπός μας (ανοίγει στον φυλλομετρητή)</a>
    <button id="close" class="close">Κλείσιμο</button>
  </footer>
</main>
<script src="/assets/demo.js"></script>
</body>
</html>
