#include "app/session_bus.h"

// Qt for Windows is built without D-Bus.
void avoidAutolaunchedSessionBus() {}
