// Restores the registry from a copy file the way the program does (checkRegistryCopy, then
// restoreRegistryCopy), through the built-in login, and prints the rows, the seconds taken, and
// the process's resident memory before the restore and at its peak (kB), for
// bench/restore-vs-client.sh and tests/provisioning/registry_restore_memory_test.sh.
// The application password comes from ZELMORA_APP_PASSWORD ("bench-password" when unset).
#include "process_memory.h"
#include "provisioning/connection/client_connection.h"
#include "provisioning/copies/copy_file_source.h"
#include "provisioning/copies/copy_check.h"
#include "provisioning/copies/copy_restore.h"

#include <chrono>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: registry_restore_tool <copy file>\n";
        return 2;
    }
    try {
        const char* password = std::getenv("ZELMORA_APP_PASSWORD");
        provisioning::ClientConnection connection;
        connection.open();
        provisioning::FileCopySource copy{std::filesystem::path(argv[1])};
        const long before = bench::statusKilobytes("VmRSS");
        const auto started = std::chrono::steady_clock::now();
        const provisioning::CopyContents contents = provisioning::checkRegistryCopy(copy);
        const std::chrono::duration<double> checked = std::chrono::steady_clock::now() - started;
        provisioning::restoreRegistryCopy(connection, copy,
                                          password != nullptr && *password != '\0' ? password : "bench-password",
                                          [](const provisioning::CopyProgress&) {});
        const std::chrono::duration<double> taken = std::chrono::steady_clock::now() - started;
        std::cout << "rows " << contents.rowsInAll() << "\nseconds " << taken.count() << "\nchecking_seconds "
                  << checked.count() << "\nrss_before_kb " << before << "\nrss_peak_kb " << bench::statusKilobytes("VmHWM")
                  << "\n";
        return 0;
    } catch (const std::exception& failure) {
        std::cerr << failure.what() << "\n";
        return 1;
    }
}
