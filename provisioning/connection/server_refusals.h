#pragma once

// What a server's refusal means, told by its error number (MySQL and MariaDB give these the
// same numbers), for the operations and the front ends, which need not know the client.
#include "provisioning/connection/failure.h"

namespace provisioning {

// Whether the server refused the login itself (wrong or missing password, unknown account, an
// account that must log in another way), as opposed to an unreachable server or missing library.
bool isLoginRefused(const Failure& failure);

// Whether the server refused a statement for the account's rights: on a database (1044), a
// table or a column (1142, 1143), a privilege such as CREATE USER (1227), or a login it would
// need (1045, 1410: MySQL and MariaDB give the same numbers).
bool isRightsRefusal(const Failure& failure);

// Whether the server ended a statement that waited for a lock another connection held longer
// than the session's lock wait timeout.
bool isLockWaitTimeout(const Failure& failure);

// Whether the server ended the statement because another connection asked it to (KILL QUERY).
bool isStatementInterrupted(const Failure& failure);

// The server refusals an office meets, told apart by the server's error number (MySQL and
// MariaDB give these the same numbers): a statement this server cannot read (1064), a key that
// would be there twice (1062, 1586), a step that MySQL's enforce_gtid_consistency forbids (1785,
// 1786, 1787, 3748, 3775), a full table or disk (1114), and a lock wait timeout (1205).
enum class ServerRefusal { other, unreadableStatement, duplicateKey, gtidConsistency, tableFull, lockWaitTimeout };
ServerRefusal serverRefusal(const Failure& failure);

} // namespace provisioning
