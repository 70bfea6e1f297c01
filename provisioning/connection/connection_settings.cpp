#include "provisioning/connection/connection_settings.h"

#include "provisioning/connection/client_library_platform.h"

namespace provisioning {

// No statement needs the initial database `test`, and servers installed today have none, so its
// absence does not keep the program from logging in.
ConnectionSettings ConnectionSettings::builtIn()
{
    ConnectionSettings settings;
    settings.port = 3306;
    settings.database = "test";
    settings.openWithoutMissingDatabase = true;
    settings.libraryFileNames = client_library_platform::defaultFileNames();
    settings.optionGroup = "zelmora-setup";
    return settings;
}

} // namespace provisioning
