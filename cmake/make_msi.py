#!/usr/bin/env python3
"""Makes the Windows Installer package of a staged install folder with msitools (wixl).

    make_msi.py WXS SOURCE APP_VERSION ICON OUTPUT

WXS is installer/kelm.wxs; every file of SOURCE but TivaraKelm.exe (which WXS names itself) goes in
through a fragment of wixl-heat, with component GUIDs made from the files' paths, so that each
release's components match the last one's.

wixl writes the database's strings in no code page: a text that is not ASCII is lost (or breaks
wixl). Each such attribute value of WXS therefore enters the package as a placeholder, the database
then gets the Greek code page (1253), and the tables that hold placeholders are exported, given the
texts and imported again, all with msitools."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

CODEPAGE = 1253
ATTRIBUTE = re.compile(r'="([^"]*[^\x00-\x7f][^"]*)"')


def run(*argv, cwd=None, input_text=None):
    done = subprocess.run(argv, cwd=cwd, input=input_text, capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit(f"make_msi: {argv[0]} failed ({done.returncode}):\n{done.stdout}{done.stderr}")
    return done.stdout


def with_placeholders(wxs):
    """WXS with each non-ASCII attribute value replaced by a placeholder; returns (text, {placeholder: value})."""
    texts = {}

    def place(match):
        key = f"KELMTEXT{len(texts)}X"
        texts[key] = match.group(1)
        return f'="{key}"'

    return ATTRIBUTE.sub(place, wxs), texts


def file_list(source):
    """The staged files, relative to the stage's parent, as wixl-heat reads them ("/" separated)."""
    files = []
    for folder, _, names in os.walk(source):
        for name in names:
            path = Path(folder, name)
            if path != source / "TivaraKelm.exe":
                files.append(f"{source.name}/{path.relative_to(source).as_posix()}")
    return sorted(files)


def main():
    wxs, source, app_version, icon, output = sys.argv[1:6]
    source = Path(source).resolve()
    output = Path(output).resolve()
    work = Path(tempfile.mkdtemp(prefix="kelm-msi-"))
    try:
        # wixl finds a Source only relative to its working folder: it runs in the stage's parent.
        shutil.copy2(icon, work / "TivaraKelm.ico")
        fragment = run("wixl-heat", "-p", source.name + "/", "--directory-ref", "INSTALLDIR",
                       "--component-group", "ProgramFiles", "--var", "var.SourceDir", "--win64",
                       cwd=source.parent, input_text="\n".join(file_list(source)) + "\n")
        (work / "files.wxs").write_text(fragment, encoding="utf-8")
        # The preprocessor's variable inside a text that becomes a placeholder is replaced here.
        wxs_text = Path(wxs).read_text(encoding="utf-8").replace("$(var.AppVersion)", app_version)
        text, texts = with_placeholders(wxs_text)
        (work / "kelm.wxs").write_text(text, encoding="utf-8")
        output.unlink(missing_ok=True)
        run("wixl", "-a", "x64", "-D", f"SourceDir={source.name}", "-D", f"AppVersion={app_version}",
            "-D", "Win64=yes", "-D", f"Icon={os.path.relpath(work / 'TivaraKelm.ico', source.parent)}",
            "-o", str(output), str(work / "kelm.wxs"), str(work / "files.wxs"), cwd=source.parent)

        (work / "_ForceCodepage.idt").write_bytes(f"\r\n\r\n{CODEPAGE}\t_ForceCodepage\r\n".encode())
        run("msibuild", str(output), "-i", str(work / "_ForceCodepage.idt"))
        # An export writes the streams of a table's binary columns into a folder of the working folder.
        tables = run("msiinfo", "tables", str(output)).split()
        for table in tables:
            exported = run("msiinfo", "export", str(output), table, cwd=work)
            if "KELMTEXT" not in exported:
                continue
            for key, value in texts.items():
                exported = exported.replace(key, value)
            idt = work / f"{table}.idt"
            idt.write_text(exported, encoding="utf-8", newline="")
            run("msibuild", str(output), "-i", str(idt))
        left = [t for t in tables if "KELMTEXT" in run("msiinfo", "export", str(output), t, cwd=work)]
        if left:
            sys.exit(f"make_msi: placeholders left in {left}")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
