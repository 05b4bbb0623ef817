#include "archive/archive_location.hpp"

namespace quorbel {

bool IsServerArchiveUrl(const std::string& location) {
    return location.starts_with("postgresql://") || location.starts_with("postgres://");
}

std::string LocationWithoutPassword(const std::string& location) {
    if (!IsServerArchiveUrl(location))
        return location;
    // postgresql://user:password@host...: the password runs from the first ':' after the scheme
    // to the '@' that ends the user part.
    const std::size_t userStart = location.find("://") + 3;
    const std::size_t at = location.find('@', userStart);
    const std::size_t slash = location.find('/', userStart);
    if (at == std::string::npos || (slash != std::string::npos && slash < at))
        return location;
    const std::size_t colon = location.find(':', userStart);
    if (colon == std::string::npos || colon > at)
        return location;
    return location.substr(0, colon) + location.substr(at);
}

}  // namespace quorbel
