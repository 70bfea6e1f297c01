#include "provisioning/connection/client_library_platform.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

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

// The order of MariaDB Connector/C and of the mariadb client: /etc/my.cnf, /etc/mysql/my.cnf and
// the folders Debian's my.cnf includes, the folder in MARIADB_HOME (or else MYSQL_HOME), then
// ~/.my.cnf. Connector/C 3.3 (Debian 12) reads only a file named my.cnf from a folder that
// "!includedir" names, not its *.cnf files, so Debian's two folders are listed here, their
// *.cnf files in the order of their names.
std::vector<std::string> optionFiles()
{
    namespace fs = std::filesystem;
    std::vector<std::string> files;
    std::error_code error;
    auto add = [&](const fs::path& file) {
        if (fs::is_regular_file(file, error))
            files.push_back(file.string());
    };
    auto addFolder = [&](const fs::path& folder) {
        std::vector<fs::path> found;
        for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
             entry.increment(error))
            if (entry->path().extension() == ".cnf")
                found.push_back(entry->path());
        std::sort(found.begin(), found.end());
        for (const auto& file : found)
            add(file);
    };
    add("/etc/my.cnf");
    add("/etc/mysql/my.cnf");
    addFolder("/etc/mysql/conf.d");
    addFolder("/etc/mysql/mariadb.conf.d");
    const char* home = std::getenv("MARIADB_HOME");
    if (home == nullptr)
        home = std::getenv("MYSQL_HOME");
    if (home != nullptr && *home != '\0')
        add(fs::path(home) / "my.cnf");
    if (const char* user = std::getenv("HOME"); user != nullptr && *user != '\0')
        add(fs::path(user) / ".my.cnf");
    return files;
}

Nowhere nowhere()
{
    return {"localhost", "/nonexistent/zelmora-setup-reads-option-files.sock"};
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
