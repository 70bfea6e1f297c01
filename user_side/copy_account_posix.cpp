#include "user_side/copy_account.h"

// On Debian the daily copy runs as root over the socket: no account of its own, no file.
namespace user_side::copy_account {

QString optionFile()
{
    return {};
}

void update(provisioning::Connection& /*connection*/) {}

} // namespace user_side::copy_account
