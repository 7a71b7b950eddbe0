// The one try that each platform half gives claimInstance (instance.cpp), which repeats it.
#pragma once

#include <memory>
#include <string_view>

#include "base/result.h"
#include "os/instance.h"

namespace kelm::os {

struct InstanceTry {
  std::unique_ptr<Instance> claimed;  // set when this start now holds the instance
  bool handedOver = false;            // the holder took the request
};

// Claims the instance, or offers the request to the holder once. Neither (the holder is there but
// did not take it): an empty InstanceTry. An error only for what another try cannot mend.
Result<InstanceTry> tryInstance(std::string_view name, std::string_view folder, std::string_view request,
                                const InstanceRequestHandler& onRequest);

}  // namespace kelm::os
