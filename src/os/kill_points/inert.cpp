// The kill points of the programs we ship: they do nothing.
#include "os/kill_point.h"

namespace kelm::os {

void killPoint(std::string_view, std::string_view) {}

KillPointScope::KillPointScope(std::string_view) {}

KillPointScope::~KillPointScope() = default;

}  // namespace kelm::os
