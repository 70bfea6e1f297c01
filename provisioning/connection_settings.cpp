#include "provisioning/connection_settings.h"

#include "provisioning/client_library_platform.h"

namespace provisioning {

const std::vector<std::string>& defaultClientLibraryNames()
{
    return client_library_platform::fileNames();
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
