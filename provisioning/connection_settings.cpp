#include "provisioning/connection_settings.h"

namespace provisioning {

const std::vector<std::string>& defaultClientLibraryNames()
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

ConnectionSettings ConnectionSettings::builtIn()
{
    ConnectionSettings settings;
    settings.port = 3306;
    settings.database = "test";
    settings.libraryFileNames = defaultClientLibraryNames();
    return settings;
}

} // namespace provisioning
