// The Windows add-printer wizard, started for the page function addPrinter.
#pragma once

#include "base/result.h"

namespace kelm {

// Starts rundll32 "printui.dll,PrintUIEntry" "/il", shown and not waited for; the error of the start.
Result<> addPrinterWizard();

}  // namespace kelm
