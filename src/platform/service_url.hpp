// The URL of one endpoint of our own services: the configured server URL's scheme, host and port
// with the endpoint's absolute path. The configured path, query and fragment are replaced, and
// user name and password in the configured URL are dropped so they never travel or reach a log.
#pragma once

#include <string>
#include <string_view>

namespace ksv {

// FormatError "Invalid <what> URL "<url>": <why>" for a text that is not an absolute http or
// https URL with a host.
std::string serviceEndpointUrl(const std::string& url, const char* path, std::string_view what);

}  // namespace ksv
