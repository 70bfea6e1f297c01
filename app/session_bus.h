#pragma once

// Run before the QApplication: a program without a session bus (as root through pkexec, sudo or
// a root shell) gets none, instead of the one libdbus would autolaunch with dbus-launch, which
// outlives the program. An existing session bus is left as it is.
void avoidAutolaunchedSessionBus();
