#include "provisioning/client_library_platform.h"

#include <dlfcn.h>

namespace provisioning::client_library_platform {

// MariaDB Connector/C first (Debian's client library, speaking to both servers), then the
// sonames of MySQL 8.x/5.7/5.6 and Percona; the unversioned names, which only -dev packages
// install, last.
const std::vector<std::string>& defaultFileNames()
{
    static const std::vector<std::string> names = {
        "libmariadb.so.3",
        "libmysqlclient.so.24",
        "libmysqlclient.so.21",
        "libmysqlclient.so.20",
        "libmysqlclient.so.18",
        "libperconaserverclient.so.24",
        "libperconaserverclient.so.21",
        "libperconaserverclient.so.20",
        "libmariadb.so",
        "libmysqlclient.so",
        "libperconaserverclient.so",
    };
    return names;
}

// The library search of the dynamic linker; the library stays mapped after dlclose, so its
// one-time set-up (mysql_server_init) is done once per process, not after every unload.
void* open(const std::string& fileName, std::string& reason)
{
    void* library = dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (library == nullptr) {
        const char* text = dlerror();
        reason = text != nullptr ? text : "not loaded";
    }
    return library;
}

std::string loginName()
{
    return {};
}

// No host or "localhost" is the server's Unix socket.
bool reachesHostOverTcp(const std::string& host)
{
    return !host.empty() && host != "localhost";
}

void* symbol(void* library, const char* name)
{
    return dlsym(library, name);
}

void close(void* library)
{
    dlclose(library);
}

} // namespace provisioning::client_library_platform
