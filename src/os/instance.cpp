/*
 * Tries to become the named instance or to hand the request to the one running, until either
 * works, a try fails or the time is up. A null result without an error means the request was
 * handed over.
 */
#include "os/instance.h"

#include <thread>

#include "os/instance_internal.h"

namespace kelm::os {

namespace {

constexpr std::chrono::milliseconds kRetryPause{100};

}  // namespace

Result<std::unique_ptr<Instance>> claimInstance(std::string_view name, std::string_view folder,
                                                std::string_view request, InstanceRequestHandler onRequest,
                                                std::chrono::milliseconds span) {
  if (request.size() > kMaxInstanceRequest) return fail("instance request too long");
  const auto deadline = std::chrono::steady_clock::now() + span;
  for (;;) {
    auto tried = tryInstance(name, folder, request, onRequest);
    if (!tried) return std::unexpected(tried.error());
    if (tried->claimed) return std::move(tried->claimed);
    if (tried->handedOver) return nullptr;
    // Checked after the try, so a span of 0 still gets one. With 250 ms and quick tries, they fall
    // at about 0, 100, 200 and 300 ms.
    if (std::chrono::steady_clock::now() >= deadline) return fail("the running instance did not take the request");
    std::this_thread::sleep_for(kRetryPause);
  }
}

}  // namespace kelm::os
