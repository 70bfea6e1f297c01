// Writes to the registry's lessees table the way the registry application does, on a session of
// its own as the application's account, until its standard input ends: a new lessee, then a
// change to a lessee that is there, again and again. Prints "writing" once the first write is
// done, then at the end the writes made and the longest single one (ms), for
// bench/copy-vs-dump.sh, which copies the registry meanwhile.
// The application password comes from ZELMORA_APP_PASSWORD ("bench-password" when unset).
#include "provisioning/connection/client_connection.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include <thread>

namespace {

// The lessees the changes go to in turn: the million registry's first ones.
constexpr unsigned kChangedLessees = 1000;

std::string applicationPassword()
{
    const char* value = std::getenv("ZELMORA_APP_PASSWORD");
    return value != nullptr && *value != '\0' ? value : "bench-password";
}

} // namespace

int main()
{
    try {
        provisioning::ClientConnection connection;
        connection.logInAs("zelmora", applicationPassword());
        connection.execute({"USE zelmora"});
        std::atomic<bool> ended = false;
        std::jthread input([&] {
            while (std::cin.get() != std::char_traits<char>::eof()) {
            }
            ended = true;
        });
        std::uint64_t writes = 0;
        std::chrono::duration<double, std::milli> longest{0};
        while (!ended) {
            const provisioning::StatementText statement =
                writes % 2 == 0
                    ? provisioning::StatementText{"INSERT INTO berlo (bNev, bIrszam, bHelyseg, bUtca, bAdoszam)",
                                                  "VALUES ('Uj berlo', '6947', 'Nyarkapu', 'Fo utca 2.', '12345678-1-12')"}
                    : provisioning::StatementText{"UPDATE berlo SET bDij = bDij + 1 WHERE IDb = "
                                                  + std::to_string(1 + writes / 2 % kChangedLessees)};
            const auto started = std::chrono::steady_clock::now();
            connection.execute(statement);
            const std::chrono::duration<double, std::milli> taken = std::chrono::steady_clock::now() - started;
            longest = std::max(longest, taken);
            if (++writes == 1)
                std::cout << "writing" << std::endl;
        }
        std::cout << "writes " << writes << "\nlongest_wait_ms " << longest.count() << std::endl;
        return 0;
    } catch (const std::exception& failure) {
        std::cerr << failure.what() << "\n";
        return 1;
    }
}
