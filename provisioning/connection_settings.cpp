/*
 * Builds the settings to start from; fields not assigned here keep the values ConnectionSettings
 * itself gives them.
 */
#include "provisioning/connection_settings.h"

#include "provisioning/client_library_platform.h"

namespace provisioning {

ConnectionSettings ConnectionSettings::builtIn()
{
    ConnectionSettings settings;
    settings.port = 3306;
    settings.database = "test";
    settings.libraryFileNames = client_library_platform::defaultFileNames();
    return settings;
}

} // namespace provisioning
