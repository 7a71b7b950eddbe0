// Which target this build is for, as a constant rather than a preprocessor switch, so that logic
// files choose with ordinary code (the build defines KELM_WINDOWS to 1 or 0).
#pragma once

namespace kelm {

inline constexpr bool kWindows = KELM_WINDOWS != 0;

}  // namespace kelm
