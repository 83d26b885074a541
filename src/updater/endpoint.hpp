#pragma once
// The update-check address: filling in the template and the rules an address must meet.
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace mq::updater {

inline constexpr std::string_view kInsecureEndpoint =
    "The configured updater endpoint must use a secure protocol like `https`.";
inline constexpr std::string_view kInsecurePackage = "the update package address must use a secure protocol like `https`";

// Replaces the URL-encoded placeholders first, then the plain ones; values go in unencoded.
std::string fill_endpoint(std::string_view address_template, std::string_view current_version,
                          std::string_view target, std::string_view arch);

// Whether the address's scheme is https (letter case does not matter).
bool uses_https(std::string_view address);
// Every endpoint must use https; the first that does not fails with kInsecureEndpoint.
Result<void> require_secure_endpoints(const std::vector<std::string>& endpoints);

// An absolute address that the HTTP client can request, or a clear error.
Result<void> check_address(std::string_view address);

}  // namespace mq::updater
