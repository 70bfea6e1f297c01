#pragma once

#include <QString>

namespace provisioning {
class Connection;
}

// The account the daily copy logs in with, where the daily copy runs as a program of its own
// (Windows' Task Scheduler task, as SYSTEM): 'zelmora_masolat'@'localhost', which may only read
// the registry, and the option file that holds its password. On Debian the daily copy runs as
// root over the socket and needs none. One implementation file per platform, chosen by the build.
namespace user_side::copy_account {

// The option file with the copy account's login: zelmora-masolat.cnf in the daily copy's folder
// (%ProgramData%\Zelmora, or the folder ZELMORA_DAILY_COPY_HOME names); empty where there is none.
QString optionFile();

// Makes or updates the copy account with a new random password on the administrator's
// connection, and the option file with it, readable by SYSTEM and Administrators only from its
// creation on: written under a name of its own, the account set, then renamed over the old one,
// so that a failure leaves the file and the account as they were. Raises Failure with the
// Hungarian note the front ends show (copyAccountNote). Does nothing where optionFile() is empty.
void update(provisioning::Connection& connection);

// The note beside an operation that ran to its end when the copy account could not be set:
// why, and that the operation itself is done.
QString copyAccountNote(const QString& reason);

} // namespace user_side::copy_account
