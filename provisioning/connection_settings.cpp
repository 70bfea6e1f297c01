#include "provisioning/connection_settings.h"

namespace provisioning {

ConnectionSettings ConnectionSettings::builtIn()
{
    ConnectionSettings settings;
    settings.port = 3306;
    settings.database = "test";
    settings.libraryFileNames = defaultClientLibraryNames();
    return settings;
}

} // namespace provisioning
