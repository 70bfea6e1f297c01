#pragma once

#include <QString>

// Where the daily copy's settings and status live when the environment names no folder; one
// implementation file per platform, chosen by the build.
namespace user_side::daily_copy::places {

// Linux: /etc/zelmora-setup; Windows: %ProgramData%\Zelmora.
QString settingsFolder();
// Linux: /var/lib/zelmora-setup; Windows: %ProgramData%\Zelmora.
QString statusFolder();

} // namespace user_side::daily_copy::places
