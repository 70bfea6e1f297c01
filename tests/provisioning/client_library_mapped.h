#pragma once

#include <fstream>
#include <sstream>
#include <string>

// Whether a MySQL or MariaDB client library is mapped into this process.
inline bool clientLibraryMapped()
{
    std::ifstream maps("/proc/self/maps");
    std::stringstream text;
    text << maps.rdbuf();
    const std::string all = text.str();
    return all.find("libmariadb") != std::string::npos || all.find("libmysqlclient") != std::string::npos
        || all.find("libperconaserverclient") != std::string::npos;
}
