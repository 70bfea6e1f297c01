/*
 * Sorts a Failure by its error number alone, never by its text. The yes-or-no tests and
 * serverRefusal() work independently, and one number can satisfy several of them.
 */
#include "provisioning/connection/server_refusals.h"

#include <mysqld_error.h>

namespace provisioning {

bool isLoginRefused(const Failure& failure)
{
    const auto number = failure.errorNumber();
    // An empty optional equals no number, so a failure without an error number gives false here
    // and in the other tests.
    return number == ER_ACCESS_DENIED_ERROR || number == ER_ACCESS_DENIED_NO_PASSWORD_ERROR;
}

bool isRightsRefusal(const Failure& failure)
{
    const auto number = failure.errorNumber();
    // ER_ACCESS_DENIED_ERROR also counts as a refused login, so a caller that must tell the two
    // apart has to ask isLoginRefused() as well.
    return number == ER_DBACCESS_DENIED_ERROR || number == ER_ACCESS_DENIED_ERROR
        || number == ER_TABLEACCESS_DENIED_ERROR || number == ER_COLUMNACCESS_DENIED_ERROR
        || number == ER_SPECIFIC_ACCESS_DENIED_ERROR || number == ER_CANT_CREATE_USER_WITH_GRANT;
}

bool isLockWaitTimeout(const Failure& failure)
{
    return failure.errorNumber() == ER_LOCK_WAIT_TIMEOUT;
}

bool isStatementInterrupted(const Failure& failure)
{
    return failure.errorNumber() == ER_QUERY_INTERRUPTED;
}

ServerRefusal serverRefusal(const Failure& failure)
{
    // MySQL's names of its later GTID numbers, which the MariaDB client's header lacks.
    constexpr unsigned kGtidUnsafeTemporaryTableInTransaction = 3748;  // ER_CLIENT_GTID_UNSAFE_CREATE_DROP_TEMP_TABLE_IN_TRX_IN_SBR
    constexpr unsigned kGtidUnsafeAddColumnWithDefaultExpression = 3775;  // ER_GTID_UNSAFE_ALTER_ADD_COL_WITH_DEFAULT_EXPRESSION
    // A failure without a number becomes 0, which matches no case and ends as other. A rights
    // refusal ends there too; isRightsRefusal() recognizes it.
    switch (failure.errorNumber().value_or(0)) {
    case ER_PARSE_ERROR:
        return ServerRefusal::unreadableStatement;
    case ER_DUP_ENTRY:
    case ER_DUP_ENTRY_WITH_KEY_NAME:
        return ServerRefusal::duplicateKey;
    case ER_GTID_UNSAFE_NON_TRANSACTIONAL_TABLE:
    case ER_GTID_UNSAFE_CREATE_SELECT:
    case ER_GTID_UNSAFE_CREATE_DROP_TEMPORARY_TABLE_IN_TRANSACTION:
    case kGtidUnsafeTemporaryTableInTransaction:
    case kGtidUnsafeAddColumnWithDefaultExpression:
        return ServerRefusal::gtidConsistency;
    case ER_RECORD_FILE_FULL:
        return ServerRefusal::tableFull;
    case ER_LOCK_WAIT_TIMEOUT:
        return ServerRefusal::lockWaitTimeout;
    default:
        return ServerRefusal::other;
    }
}

} // namespace provisioning
