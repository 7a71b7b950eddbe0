"""The install and per-user folders of a shop that sends a report, with a secret planted wherever
one could reach the report; shared by the report's tests on Linux and under Wine."""

import io
import re
import zipfile

# Each secret, and where a careless report would pick it up.
SECRETS = {
    "TOKENSECRET1": "a start token in the server log's request line",
    "COOKIESECRET2": "the window's cookie in an older server log",
    "WINDOWSECRET3": "the window's secret in the launcher's log",
    "PROXYSECRET4": "a proxy's password in an older launcher log",
    "URLSECRET5": "a password in update.url",
    "APPDATASECRET6": "the application's data in the per-user data folder",
    "WEBVIEWSECRET7": "the web view's cookie store",
    "APPDATASECRET8": "the application's data in app/data",
    "ENVSECRET9": "a proxy's password in the environment",
}
DUMP = "crash-20270104-081500-4242.dmp"


def plant(install, per_user, local_per_user):
    """Writes the folders; returns the environment entries the report run is to get."""
    files = {
        install / "app" / "data" / "settings.json": '{"pin": "APPDATASECRET8"}',
        install / "update.url": "https://shop:URLSECRET5@updates.example/manifest.json\n",
        per_user / "data" / "kelm.sqlite": "SQLite format 3\0APPDATASECRET6",
        per_user / "webview2" / "EBWebView" / "Default" / "Cookies": "kelm_window\0WEBVIEWSECRET7",
        per_user / "runtime" / "kelm.log":
            "[Mon Jan  4 09:00:01 2027] 127.0.0.1:50512 [303]: GET /__kelm/start?token=TOKENSECRET1&to=/studio\n"
            "[Mon Jan  4 09:00:02 2027] 127.0.0.1:50514 [200]: GET /studio/login\n",
        per_user / "runtime" / "kelm.log.1": "Cookie: kelm_window=COOKIESECRET2; lang=el\nthe older server log\n",
        local_per_user / "kelm-update.log": "2027-01-04 09:00:00 env KELM_WINDOW_SECRET=WINDOWSECRET3 seen\n",
        local_per_user / "kelm-update.log.1":
            "2027-01-03 18:00:00 update: proxy http://shop:PROXYSECRET4@proxy.local:3128 refused\n",
        local_per_user / "crashes" / DUMP: b"MDMP a dump of a crashed run",
    }
    for path, content in files.items():
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(content.encode() if isinstance(content, str) else content)
    return {"HTTPS_PROXY": "http://shop:ENVSECRET9@proxy.local:3128"}


def check_report(test, archive_bytes, php_expected=True):
    """What the report must hold, and none of the secrets in its bytes or in any of its files."""
    with zipfile.ZipFile(io.BytesIO(archive_bytes)) as archive:
        test.assertIsNone(archive.testzip())
        files = {name: archive.read(name) for name in archive.namelist()}
    for secret, where in SECRETS.items():
        with test.subTest(secret=where):
            test.assertNotIn(secret.encode(), archive_bytes)
            for name, data in files.items():
                test.assertNotIn(secret.encode(), data, name)
    test.assertEqual(set(files), {
        "versions.txt", "update-state.txt", "logs/kelm-update.log", "logs/kelm-update.log.1", "logs/kelm.log",
        "logs/kelm.log.1", "crashes/" + DUMP, "folders/install.txt", "folders/user.txt"} | (
        {"folders/user-local.txt"} if "folders/user-local.txt" in files else set()))
    test.assertEqual(files["crashes/" + DUMP], b"MDMP a dump of a crashed run")
    versions = files["versions.txt"].decode()
    test.assertRegex(versions, r"(?m)^launcher: \d+\.\d+\.\d+$")
    test.assertRegex(versions, r"(?m)^application: \S+$")
    test.assertRegex(versions, r"(?m)^web view runtime: \S")
    test.assertRegex(versions, r"(?m)^system: \S")
    if php_expected:
        test.assertRegex(versions, r"(?m)^php: PHP \d")
    state = files["update-state.txt"].decode()
    test.assertIn('update.url: "https://***@updates.example/manifest.json"', state)
    test.assertIn("install: next-version: absent", state)
    # The logs keep what they say, only the secrets go.
    test.assertIn(b"GET /__kelm/start?token=***&to=/studio\n", files["logs/kelm.log"])
    test.assertTrue(files["logs/kelm.log"].endswith(b"GET /studio/login\n"))
    test.assertIn(b"Cookie: kelm_window=***; lang=el\n", files["logs/kelm.log.1"])
    test.assertIn(b"proxy http://***@proxy.local:3128 refused", files["logs/kelm-update.log.1"])
    user = files["folders/user.txt"].decode()
    test.assertRegex(user, r"(?m)^data/kelm\.sqlite\t30\t\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$")
    test.assertRegex(user, r"(?m)^webview2/$")
    test.assertRegex(files["folders/install.txt"].decode(), r"(?m)^app/data/settings\.json\t25\t")
    return files


def report_name():
    return re.compile(r"^Tivara Kelm αναφορά \d{4}-\d\d-\d\d\.zip$")
