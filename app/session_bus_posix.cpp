#include "app/session_bus.h"

#include <cstdlib>
#include <string>

#include <sys/stat.h>

void avoidAutolaunchedSessionBus()
{
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr)
        return;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) {
        struct stat bus {};
        if (stat((std::string(runtime) + "/bus").c_str(), &bus) == 0 && S_ISSOCK(bus.st_mode))
            return;  // libdbus finds the user's bus there by itself
    }
    // An address that refuses at once: Qt's D-Bus users (accessibility, portals, themes) give
    // up quietly, and libdbus does not autolaunch a bus.
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/dev/null", 0);
}
