// The uninstaller's texts for the user, as they must appear, and its box captions. Placeholders are
// strformat's.
#pragma once

#include <string_view>

namespace kelm::uninstall {

inline constexpr std::string_view kErrorCaption = "Tivara Kelm";
inline constexpr std::string_view kConfirmCaption = "Απεγκατάσταση Tivara Kelm";

namespace msg {

inline constexpr std::string_view kNoUninstaller = "Δεν βρέθηκε το πρόγραμμα απεγκατάστασης.";
inline constexpr std::string_view kNeedsAdmin = "Η απεγκατάσταση από το Program Files χρειάζεται έγκριση διαχειριστή.";
inline constexpr std::string_view kNoInstallFolder = "Δεν βρέθηκε ο φάκελος εγκατάστασης.";
inline constexpr std::string_view kNotInstalledHere = "Το Tivara Kelm δεν βρέθηκε σε αυτόν τον φάκελο.";
inline constexpr std::string_view kConfirm =
    "Να απεγκατασταθεί το Tivara Kelm από αυτόν τον υπολογιστή;\n\n%s\n\n"
    "Μαζί διαγράφονται τα δεδομένα του καταστήματος (παραγγελίες, βάσεις δεδομένων, φωτογραφίες), "
    "εκτός αν επιλέξεις στην επόμενη ερώτηση να μείνουν.";
inline constexpr std::string_view kDeleteData =
    "Να διαγραφούν και τα δεδομένα του καταστήματος;\n\n"
    "Ναι: διαγράφονται οι παραγγελίες, οι βάσεις δεδομένων και οι φωτογραφίες (app\\data, τα αρχεία .sqlite "
    "της εφαρμογής και ο φάκελος δεδομένων αυτού του λογαριασμού).\n"
    "Όχι: μένουν στον υπολογιστή, για μια επόμενη εγκατάσταση.";
inline constexpr std::string_view kCannotStart = "Δεν μπόρεσε να ξεκινήσει η απεγκατάσταση:\n%s";

}  // namespace msg

}  // namespace kelm::uninstall
