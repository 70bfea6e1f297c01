#pragma once

// The measuring tools' own memory, from /proc/self/status (Linux).
#include <fstream>
#include <string>

namespace bench {

// A line of /proc/self/status in kB ("VmRSS", "VmHWM"); -1 when it is not there.
inline long statusKilobytes(const std::string& name)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(name + ":", 0) == 0)
            return std::stol(line.substr(name.size() + 1));
    return -1;
}

} // namespace bench
