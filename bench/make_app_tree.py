"""Writes a web application of about 30 MB in 3 000 files, as a shop's release may be (PHP and
template text, scripts and style sheets, images), into the folder given, with the VERSION given.
The same seed gives the same tree.
  python3 bench/make_app_tree.py FOLDER VERSION"""

import random
import sys
from pathlib import Path

FILES = 3000
FOLDERS = ("public", "public/assets/css", "public/assets/js", "public/assets/img", "src", "src/Controller",
           "src/Model", "templates", "templates/partials", "vendor/lib/a", "vendor/lib/b", "vendor/lib/c")


def main():
    folder, version = Path(sys.argv[1]), sys.argv[2]
    rng = random.Random(17)
    words = [bytes(rng.choices(b"abcdefghijklmnopqrstuvwxyz_$ ();{}", k=rng.randint(2, 12))) for _ in range(4000)]
    for index in range(FILES):
        sub = FOLDERS[index % len(FOLDERS)]
        if sub.endswith("img"):
            name, data = f"photo-{index}.jpg", rng.randbytes(rng.randint(60_000, 140_000))
        else:
            name = f"file-{index}.php"
            data = b" ".join(rng.choices(words, k=rng.randint(150, 900)))
        path = folder / sub / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data)
    (folder / "public" / "index.php").write_text("<?php echo 'kiosk';\n")
    (folder / "VERSION").write_text(version + "\n")


if __name__ == "__main__":
    main()
