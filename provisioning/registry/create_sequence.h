#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace provisioning {

class Connection;

// Called with k = 1..8, in order, as each registry table is finished.
using ReportFunction = std::function<void(int k, const std::string& text)>;

// Grants the application account its rights with the given password, creates the registry
// database if missing, drops and recreates its eight tables with the sample rows. Raises the
// first Failure at once: no later statement is sent and no later report made.
void runCreateSequence(Connection& connection, std::string_view applicationPassword,
                       const ReportFunction& report);

// The create sequence's account statements alone: the application account with its password
// and its rights on `zelmora`; nothing of the registry database is touched. Raises the first
// Failure at once.
void runAccountSetup(Connection& connection, std::string_view applicationPassword);

} // namespace provisioning
