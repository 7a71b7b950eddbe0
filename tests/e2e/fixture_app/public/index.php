<?php
// The page runs the calls listed in the data folder's script.json (if any) and reports each
// outcome to /_report, in the order the answers arrive. With frame.url in the data folder the page
// also embeds that address in an iframe; with leave.txt it then tries to open other addresses and
// to leave for one. With keys.txt the first page goes on to ?second, which then reports where it
// is, how wide its layout is and how many keys and wheel turns reached it, every 200 ms.
$data = getenv('KELM_DATA_DIR');
$script = ($data !== false && is_file($data . '/script.json')) ? file_get_contents($data . '/script.json') : '[]';
$frame = ($data !== false && is_file($data . '/frame.url')) ? trim(file_get_contents($data . '/frame.url')) : '';
$leave = $data !== false && is_file($data . '/leave.txt');
$keys = $data !== false && is_file($data . '/keys.txt');
?><!doctype html>
<html lang="el"><head><meta charset="utf-8"><title>Δοκιμή</title>
<style>html,body{margin:0;height:100%;background:#1f6f5c;color:#fff;font:32px sans-serif}</style></head>
<body><h1>Tivara Kelm δοκιμή <?= htmlspecialchars($_SERVER['REQUEST_URI']) ?></h1>
<?php if ($frame !== '') { ?><iframe src="<?= htmlspecialchars($frame) ?>"></iframe><?php } ?>
<script>
const calls = <?= $script ?>;
let settled = 0;
const report = (entry) => fetch('/_report', {method: 'POST', body: JSON.stringify(entry)});
window.addEventListener('load', async () => {
  await report({event: 'loaded', path: location.pathname,
                functions: ['browseFolder', 'pickImages', 'addPrinter'].map((n) => typeof window[n])});
  const pending = calls.map((call, index) => {
    const fn = window[call.fn];
    if (typeof fn !== 'function') return report({index, missing: call.fn});
    return fn(...call.args).then(
      (value) => report({index, order: settled++, fn: call.fn, value}),
      (error) => report({index, order: settled++, fn: call.fn, error: String(error)}));
  });
  await Promise.all(pending);
<?php if ($leave) { ?>
  window.open('mailto:info@shop.example');
  window.open('ftp://files.shop.example/');
  window.open('https://shop.example/popup', '_blank');
  location.href = 'https://shop.example/away';
<?php } ?>
<?php if ($keys) { ?>
  if (location.search !== '?second') { location.href = location.pathname + '?second'; return; }
  let keys = 0;
  let wheels = 0;
  addEventListener('keydown', () => keys++);
  addEventListener('wheel', () => wheels++);
  setInterval(() => report({event: 'state', search: location.search, width: window.innerWidth,
                            ratio: window.devicePixelRatio, keys, wheels}), 200);
<?php } ?>
  await report({event: 'done'});
});
</script></body></html>
