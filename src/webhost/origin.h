// The origin of a document address, as the page bridge reports it with every request.
#pragma once

#include <string>
#include <string_view>

namespace kelm::webhost {

// "scheme://host[:port]" of an http, https, ws or wss address: scheme and host in lower case, user
// information dropped, the scheme's default port left out. "null" for every other address (about:,
// data:, file:, text that is no address), as browsers give such documents an opaque origin.
std::string originOf(std::string_view uri);

}  // namespace kelm::webhost
