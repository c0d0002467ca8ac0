#include "link/port_path.h"

#include <filesystem>
#include <system_error>

std::string ResolvePortPath(const std::string &name)
{
#ifdef _WIN32
    return name;
#else
    namespace fs = std::filesystem;
    if (name.empty())
        return name;
    std::error_code error;
    if (name.find('/') == std::string::npos) {
        const fs::path device = fs::path("/dev") / name;
        // A dangling link under /dev still is that device's name (an adapter just unplugged).
        if (fs::symlink_status(device, error).type() != fs::file_type::not_found)
            return device.string();
    }
    const fs::path absolute = fs::absolute(name, error);
    return error ? name : absolute.lexically_normal().string();
#endif
}
