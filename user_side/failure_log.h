#pragma once

#include <exception>

namespace user_side {

// Writes what lies behind a failure's text (a database-layer failure's detail: each library
// file's reason for not loading, each login attempt's transport and the library's message) to
// the debug category "zelmora.failure", which is off unless QT_LOGGING_RULES turns it on
// ("zelmora.failure.debug=true"), and appends it to the file that ZELMORA_FAILURE_LOG names, if
// any (for Windows, where a program with windows has no console to print on). The texts are the
// client library's and the server's own; no password is in them.
void logFailureDetail(const std::exception& failure);

} // namespace user_side
