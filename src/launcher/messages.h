// The launcher's texts for the user, as they must appear. Placeholders are strformat's.
#pragma once

#include <string_view>

namespace kelm::msg {

inline constexpr std::string_view kNoProgramFolder = "Δεν βρέθηκε ο φάκελος του προγράμματος.";
inline constexpr std::string_view kMissingApp =
    "Λείπει ο φάκελος app δίπλα στο TivaraKelm.exe.\nΑντέγραψε ολόκληρο τον φάκελο TivaraKelm στο PC.";
inline constexpr std::string_view kNoUserFolder = "Δεν μπορεί να χρησιμοποιηθεί ο φάκελος του χρήστη:\n%s";
inline constexpr std::string_view kUpdateFailed = "Η αναβάθμιση απέτυχε:\n%s";
inline constexpr std::string_view kInstallDone =
    "Η εγκατάσταση ολοκληρώθηκε.\nΣυντομεύσεις στην επιφάνεια εργασίας και στο μενού Έναρξη.";
inline constexpr std::string_view kUpdateNotDone =
    "Η αναβάθμιση δεν ολοκληρώθηκε.\n\n%s\n\nΘα ανοίξει η έκδοση που έχεις τώρα.";
inline constexpr std::string_view kPhpFailed =
    "Δεν μπόρεσε να ετοιμαστεί η PHP:\n%s\n\n"
    "Βεβαιώσου ότι ο φάκελος php είναι δίπλα στο TivaraKelm.exe και ότι υπάρχει το Visual C++ Redistributable.";

// The download at a start is this account's own: no install run could provision the install folder.
inline constexpr std::string_view kPhpDownloadNotice =
    "Δεν βρέθηκε η PHP στο πακέτο. Την κατεβάζω τώρα (~33 MB).\nΧρειάζεται internet. Πάτα OK.\n\n"
    "Η λήψη γίνεται μία φορά για αυτόν τον λογαριασμό των Windows.";
inline constexpr std::string_view kPhpNotProvisioned =
    "Δεν μπόρεσε να κατέβει η PHP στον φάκελο του προγράμματος:\n%s\n\n"
    "Η εγκατάσταση ολοκληρώθηκε· η PHP θα κατέβει στο πρώτο άνοιγμα κάθε λογαριασμού.";
inline constexpr std::string_view kProxyNeedsCredentials =
    "Ο διακομιστής μεσολάβησης (proxy) του δικτύου ζητά όνομα χρήστη και κωδικό.\n"
    "Όρισέ τα στη μεταβλητή περιβάλλοντος HTTPS_PROXY, ως http://χρήστης:κωδικός@διακομιστής:θύρα, "
    "ή ζήτησε από τον υπεύθυνο του δικτύου να επιτρέψει την πρόσβαση σε αυτόν τον υπολογιστή.";
inline constexpr std::string_view kPhpDownloading = "Κατεβαίνει η PHP…";
inline constexpr std::string_view kPhpNotInArchive = "το php.exe δεν βρέθηκε στο zip";
inline constexpr std::string_view kPhpNotVerified = "το αρχείο της PHP δεν επαληθεύτηκε (sha256)";
inline constexpr std::string_view kServerNotStarted = "Δεν ξεκίνησε ο διακομιστής:\n%s";
inline constexpr std::string_view kServerNoPort = "Ο διακομιστής δεν άνοιξε στη θύρα 8091.\nΔες το runtime\\kelm.log";
inline constexpr std::string_view kServerKeepsEnding =
    "Ο διακομιστής σταμάτησε πολλές φορές ενώ ήταν ανοιχτό το παράθυρο.\nΔες το runtime\\kelm.log";
inline constexpr std::string_view kPortTaken =
    "Η θύρα 8091 χρησιμοποιείται από άλλο πρόγραμμα.\nΚλείσε εκείνο το πρόγραμμα και άνοιξε ξανά το Tivara Kelm.";
// The Linux build, whose window module could not be opened: the step and the system's reason.
inline constexpr std::string_view kNoWindowModule =
    "Δεν άνοιξε το παράθυρο Tivara Kelm.\nΔεν φορτώθηκε η προβολή σελίδων WebKitGTK 4.1 "
    "(πακέτο libwebkit2gtk-4.1-0):\n%s";
inline constexpr std::string_view kNoWindow =
    "Δεν άνοιξε το παράθυρο Tivara Kelm.\nΕγκατέστησε το Microsoft Edge WebView2 Runtime:\n"
    "https://developer.microsoft.com/microsoft-edge/webview2/";

// The amount line of a download's progress window: megabytes done, of the whole when it is known.
inline constexpr std::string_view kProgressOf = "%s από %s MB (%d%%)";
// Without a total there is no percentage to work out, so this form takes one value where
// kProgressOf takes three.
inline constexpr std::string_view kProgressDone = "%s MB";

inline constexpr std::string_view kReportWritten =
    "Η αναφορά γράφτηκε στην επιφάνεια εργασίας:\n%s\n\nΣτείλε αυτό το αρχείο στην υποστήριξη.";
inline constexpr std::string_view kReportFailed = "Δεν γράφτηκε η αναφορά:\n%s";

}  // namespace kelm::msg
