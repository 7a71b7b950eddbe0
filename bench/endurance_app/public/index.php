<!doctype html>
<html lang="el"><head><meta charset="utf-8"><title>Αντοχή</title></head>
<body><h1>Tivara Kelm: <?= (int)($progress['loads'] ?? 0) ?> / <?= (int)$plan['loads'] ?></h1>
<script>
const plan = <?= json_encode($plan, JSON_UNESCAPED_SLASHES) ?>;
const progress = <?= json_encode((object)$progress, JSON_UNESCAPED_SLASHES) ?>;
</script>
<script src="/endurance.js"></script>
</body></html>
