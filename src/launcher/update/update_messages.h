// The self-update's texts for the user, as they must appear. Placeholders are strformat's.
#pragma once

#include <string_view>

namespace kelm::msg {

// The question when a newer version is offered: the new version, the installed one and the
// list of changes (kPromptChanges filled with the notes, or nothing when there are none).
inline constexpr std::string_view kUpdatePrompt =
    "Υπάρχει νέα έκδοση %s\n(έχεις την %s).\n\nΗ αναβάθμιση είναι δωρεάν.\n%s"
    "\nΘέλεις να την εγκαταστήσεις τώρα;\nΜετά το Ναι κατεβαίνει η έκδοση — μην κλείσεις το πρόγραμμα.";
inline constexpr std::string_view kPromptChanges = "\nΤι άλλαξε:\n%s\n";

// The message at the first start after an update: the version and the list of changes
// (kUpdatedChanges filled with them, or nothing when there are none).
inline constexpr std::string_view kUpdatedMessage =
    "Το Tivara Kelm ενημερώθηκε στην έκδοση %s.\nΗ αναβάθμιση ήταν δωρεάν.%s";
inline constexpr std::string_view kUpdatedChanges = "\n\nΤι άλλαξε:\n%s";

// After a first start of a new version that failed: the new version and the previous one.
inline constexpr std::string_view kRolledBack =
    "Η νέα έκδοση %s δεν ξεκίνησε σωστά.\nΕπανήλθε η προηγούμενη έκδοση %s, που είναι ξανά ανοιχτή.";
// Why the trial of a new version failed, when its start page did not answer (the status or the error).
inline constexpr std::string_view kTrialPageFailed = "η αρχική σελίδα δεν απάντησε σωστά: %s";

// An update.url that gives no address: the reason and what its first line holds.
inline constexpr std::string_view kUpdateUrlUnusable =
    "Το αρχείο update.url δεν δίνει διεύθυνση https://, οπότε δεν έγινε έλεγχος για νέα έκδοση.\n%s";

// Failures of the check and of the hand-over.
inline constexpr std::string_view kNeedsAdmin = "για να περάσει η έκδοση %s χρειάζεται έγκριση διαχειριστή (UAC).\n%s";
inline constexpr std::string_view kAdminRefused = "ακυρώθηκε το παράθυρο διαχειριστή";
inline constexpr std::string_view kManifestUnsigned = "η ενημέρωση δεν έχει υπογραφή (latest.json.sig)";
inline constexpr std::string_view kManifestBadSignature =
    "η υπογραφή της ενημέρωσης δεν επαληθεύτηκε (latest.json.sig)";
// A manifest that cannot be read: empty, not JSON (the reader's text after it), or with a NUL
// character in a text (the field's name), which a box would cut short.
inline constexpr std::string_view kManifestEmpty = "η περιγραφή της ενημέρωσης (latest.json) είναι κενή";
inline constexpr std::string_view kManifestNotJson =
    "η περιγραφή της ενημέρωσης (latest.json) δεν είναι έγκυρο JSON:\n%s";
inline constexpr std::string_view kManifestNul =
    "η περιγραφή της ενημέρωσης (latest.json) έχει χαρακτήρα NUL στο πεδίο \"%s\"";

// A signed manifest past its "expires", or without one: the time, in RFC 3339 UTC.
inline constexpr std::string_view kManifestExpired = "η περιγραφή της ενημέρωσης έληξε (expires %s)";
inline constexpr std::string_view kManifestNoExpiry = "η περιγραφή της ενημέρωσης δεν λέει πότε λήγει (expires)";
// A rotation record that does not hold, or has expired (the time in RFC 3339 UTC).
inline constexpr std::string_view kRotationBad = "το κλειδί της ενημέρωσης δεν επαληθεύτηκε (latest.json.key)";
inline constexpr std::string_view kRotationExpired = "το κλειδί της ενημέρωσης έληξε (expires %s)";
inline constexpr std::string_view kNotHttps = "η ενημέρωση δείχνει διεύθυνση χωρίς https:\n%s";

// The progress window's line while staging downloads.
inline constexpr std::string_view kPackageDownloading = "Κατεβαίνει η νέα έκδοση…";
inline constexpr std::string_view kProgramDownloading = "Κατεβαίνει το νέο πρόγραμμα…";

// Failures of staging.
inline constexpr std::string_view kWorkDirNotWritten = "δεν γράφτηκε ο φάκελος ενημέρωσης:\n%s";
inline constexpr std::string_view kPackageNotDownloaded = "δεν κατέβηκε το πακέτο:\n%s";
inline constexpr std::string_view kPackageNotVerified = "το αρχείο ενημέρωσης δεν επαληθεύτηκε (sha256)";
inline constexpr std::string_view kUnpackFailed = "αποσυμπίεση:\n%s";
inline constexpr std::string_view kInvalidPackage = "άκυρο πακέτο ενημέρωσης";
inline constexpr std::string_view kProgramNotDownloaded = "δεν κατέβηκε το πρόγραμμα:\n%s";
inline constexpr std::string_view kProgramNotVerified = "το πρόγραμμα ενημέρωσης δεν επαληθεύτηκε (sha256)";

// Failures of applying.
inline constexpr std::string_view kCopyFilesFailed = "αντιγραφή αρχείων:\n%s";
inline constexpr std::string_view kCopyProgramFailed = "αντιγραφή προγράμματος:\n%s";
inline constexpr std::string_view kKeepFailed = "δεν φυλάχτηκε η προηγούμενη έκδοση:\n%s";
inline constexpr std::string_view kStagedFolderRefused = "ο φάκελος ενημέρωσης δεν έγινε δεκτός:\n%s";
inline constexpr std::string_view kStagedFolderHasLink = "περιέχει σύνδεσμο";
inline constexpr std::string_view kNotNewer = "η έκδοση %s δεν είναι νεότερη από αυτή που υπάρχει";

}  // namespace kelm::msg
