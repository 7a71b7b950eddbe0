// Settings fixed when a program is built. They are defined by the program, not by the launcher
// library: each launcher executable links one generated build_settings.cpp (the product's, or a
// test build's with its own key and servers).
#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>

namespace kelm {

// The official PHP for Windows release server (scheme and host, no trailing slash).
extern const std::string_view kPhpReleaseHost;

// SHA-256 of the PHP archive, lower-case hexadecimal: the archive is used only when it matches.
extern const std::string_view kPhpArchiveSha256;

// Size of the PHP archive in bytes: its download stops beyond it.
extern const std::uint64_t kPhpArchiveSize;

// The maker's update server (scheme and host, no trailing slash); the manifest lies at a fixed path.
extern const std::string_view kUpdateHost;

// The public key that signs update manifests: base64 of the 65-byte P-256 point 0x04 X Y. Empty
// when the build has none; manifests are then taken unsigned.
extern const std::string_view kUpdatePublicKey;

// How long the first start after an update waits for its start page to answer below 500
// (launcher/update/rollback.h): 30 s.
extern const std::chrono::milliseconds kTrialSpan;

// The bound in bytes of each log (the server's and the launcher's, launcher/bounded_log.h): 10 MB.
extern const std::uint64_t kLogLimit;

// The longest a start's window waits for the update check's answer, counted from the check's
// start (launcher/update/start_check.h): 1.5 s.
extern const std::chrono::milliseconds kStartCheckWait;

}  // namespace kelm
