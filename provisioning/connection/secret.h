#pragma once

#include <string>

namespace provisioning {

// Overwrites every byte the string holds, its spare capacity included, then empties it. Writes
// through a volatile pointer so that the compiler cannot drop them as dead stores.
inline void wipe(std::string& secret)
{
    secret.resize(secret.capacity());
    volatile char* bytes = secret.data();
    for (std::size_t i = 0; i < secret.size(); ++i)
        bytes[i] = '\0';
    secret.clear();
}

} // namespace provisioning
