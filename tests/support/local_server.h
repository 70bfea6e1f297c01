#pragma once

#include <string>
#include <vector>

namespace local_server {

using Row = std::vector<std::string>;

// Runs SQL with the `mariadb` command-line client as the local administrator and returns the
// rows, fields split at tabs (SQL NULL reads as "NULL"). Throws std::runtime_error on failure.
std::vector<Row> query(const std::string& sql);
// The first field of the first row, or "" when there is none.
std::string scalar(const std::string& sql);

void stop();
void start();

// Stops the server for the scope's lifetime and starts it again afterwards.
class StoppedScope {
public:
    StoppedScope() { stop(); }
    ~StoppedScope() { start(); }
    StoppedScope(const StoppedScope&) = delete;
    StoppedScope& operator=(const StoppedScope&) = delete;
};

// Drops the registry database and the application account.
void forgetRegistry();

} // namespace local_server
