// Host name from a service address.
#include "ui/ServiceHost.h"

std::string serviceHostName(std::string_view address) {
    if (const size_t scheme = address.find("://"); scheme != std::string_view::npos) address.remove_prefix(scheme + 3);
    // User info is removed only when '@' comes before the first '/' (or there is no '/'), so an
    // '@' in the path stays.
    if (const size_t at = address.find('@'); at != std::string_view::npos && at < address.find('/'))
        address.remove_prefix(at + 1);
    address = address.substr(0, address.find_first_of("/?#"));
    // A bracketed IPv6 host keeps its brackets and its colons are not taken for a port: "[::1]:80"
    // gives "[::1]".
    if (address.starts_with('[')) return std::string(address.substr(0, address.find(']') + 1));  // IPv6 literal
    return std::string(address.substr(0, address.find(':')));
}
