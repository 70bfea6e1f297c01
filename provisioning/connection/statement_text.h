#pragma once

#include <string>
#include <vector>

namespace provisioning {

// The lines of exactly one SQL statement, sent unaltered.
using StatementText = std::vector<std::string>;

// The text as it goes to the server: every line followed by CR LF, the last one too.
std::string joinStatementLines(const StatementText& statement);

} // namespace provisioning
