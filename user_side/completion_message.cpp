/*
 * Picks the fixed Hungarian sentence for a finished operation by its enumerator, keeping no state.
 */
#include "user_side/completion_message.h"

namespace user_side {

QString completionMessage(provisioning::RegistryOperation operation)
{
    switch (operation) {
    // Leaves the switch for the return at the end, which gives the creation text. That return also
    // serves a value outside the enumerators, so the function has a result on each path.
    case provisioning::RegistryOperation::create:
        break;
    case provisioning::RegistryOperation::removal:
        return QStringLiteral("Adatbázis törlése befejeződött. ");
    case provisioning::RegistryOperation::accountOnly:
        return QStringLiteral("A zelmora fiók beállítása befejeződött. Az adatbázis adatai "
                              "változatlanok maradtak.");
    case provisioning::RegistryOperation::restore:
        return QStringLiteral("A másolat visszaállítása befejeződött.");
    case provisioning::RegistryOperation::copy:
        return QStringLiteral("A másolat elkészült.");
    }
    return QStringLiteral("Adatbázis létrehozás befejeződött. ");
}

} // namespace user_side
