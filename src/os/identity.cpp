/*
 * Holds the process's ID in one function-local string, made on first use, and passes it to the
 * system.
 */
#include "os/identity.h"

#include "os/identity_system.h"

namespace kelm::os {

namespace {

std::string& storedID() {
  static std::string id;
  return id;
}

}  // namespace

void setAppID(std::string_view id) {
  storedID() = std::string(id);
  applySystemAppID(id);
}

const std::string& appID() { return storedID(); }

}  // namespace kelm::os
