/*
 * Puts the caller's reason on a line of its own inside a fixed note, which goes on to name the two
 * actions that try the account again.
 */
#include "user_side/copy_account.h"

namespace user_side::copy_account {

QString copyAccountNote(const QString& reason)
{
    return QStringLiteral("Megjegyzés: a napi másolat fiókját (zelmora_masolat) nem sikerült beállítani, "
                          "így a napi másolat nem tud bejelentkezni:\n%1\nA kért művelet ettől "
                          "függetlenül elkészült; a fiókot a következő „Létrehoz” vagy „Csak a fiók "
                          "beállítása” újra megpróbálja.")
        .arg(reason);
}

} // namespace user_side::copy_account
