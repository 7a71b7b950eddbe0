// The Windows registry, in its native (64-bit) view. POSIX has no registry: every key is absent,
// so opening fails and deleting fails, quietly, as callers of absent keys expect.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace kelm::os {

enum class RegistryRoot { localMachine, currentUser };

// Whether the key opens with KEY_WRITE (standard write rights, set value, create subkey); the key
// is closed again at once.
bool canOpenKeyForWriting(RegistryRoot root, std::string_view subkey);

// The value of type REG_SZ under the key, as UTF-8.
Result<std::string> readRegistryString(RegistryRoot root, std::string_view subkey, std::string_view name);

// Deletes the key; only a key without subkeys can be deleted. A missing key is a failure.
Result<> deleteRegistryKey(RegistryRoot root, std::string_view subkey);

}  // namespace kelm::os
