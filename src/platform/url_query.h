// Query pairs appended to a configured address, encoded so that no value can change the
// address's path or add pairs of its own.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error.h"

namespace launcher::platform {

using QueryPairs = std::vector<std::pair<std::string_view, std::string_view>>;

// Parses `url` as an absolute address (no guessed scheme) and appends each pair, in order,
// after any query the address already has, form-encoded (a space as "+", every reserved
// character as a %XX escape). The error of an address that does not parse names libcurl's
// reason.
Result<std::string> url_with_query(std::string_view url, const QueryPairs& pairs);

}  // namespace launcher::platform
