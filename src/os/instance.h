// One running program per user session. The first start claims the instance and hears every later
// start through a local channel; a later start hands its request (a short text) to the first and
// is done. Windows: a named mutex in the session ("Local\<name>") and a message-only window of the
// class <name> that takes WM_COPYDATA. Linux: a lock on <folder>/<name>.lock and a Unix socket
// <folder>/<name>.sock that only the same user may reach.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"

namespace kelm::os {

// Called on the channel's own thread, one request at a time; true when the request is taken. A
// false makes the sender try again: the holder is not ready for it yet, or ending and about to let
// go of the instance, which the sender then claims.
using InstanceRequestHandler = std::function<bool(std::string request)>;

// The claim of the first start: later starts are heard until it is destroyed.
class Instance {
 public:
  virtual ~Instance() = default;
};

inline constexpr std::size_t kMaxInstanceRequest = 256;
// A start may take minutes before its windows (downloads, the update's question): a later start
// waits that long for it.
inline constexpr std::chrono::milliseconds kInstanceHandOverSpan{std::chrono::minutes(10)};

// Claims the instance, or hands `request` to the start that holds it, asking again until the holder
// takes it or ends (this start then claims). A claim: the Instance, whose channel passes each later
// start's request to `onRequest`. Handed over: nullptr. A holder that neither takes the request nor
// ends within `span`, or a channel that cannot be made: the error.
Result<std::unique_ptr<Instance>> claimInstance(std::string_view name, std::string_view folder,
                                                std::string_view request, InstanceRequestHandler onRequest,
                                                std::chrono::milliseconds span = kInstanceHandOverSpan);

}  // namespace kelm::os
