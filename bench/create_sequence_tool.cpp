// create_sequence_tool print-sql  : writes the statements the create sequence sends, as an SQL
//                                   script for the command-line client (the texts are our own)
// create_sequence_tool create-once: connects and runs the create sequence once
// The application password comes from ZELMORA_APP_PASSWORD ("bench-password" when unset).
#include "provisioning/connection/client_connection.h"
#include "provisioning/registry/create_sequence.h"
#include "provisioning/connection/failure.h"
#include "provisioning/connection/forwarding_connection.h"

#include <cstdlib>
#include <iostream>
#include <string_view>

namespace {

// Asks the real connection for the server version and the escaping, and prints each statement
// instead of sending it, ended by ";" unless it already ends in one.
class ScriptWriter : public provisioning::ForwardingConnection {
public:
    using ForwardingConnection::ForwardingConnection;

    void execute(const provisioning::StatementText& statement) override
    {
        const std::string text = provisioning::joinStatementLines(statement);
        const auto last = text.find_last_not_of(" \r\n");
        std::cout << text << (last != std::string::npos && text[last] == ';' ? "" : ";\r\n");
    }
};

std::string applicationPassword()
{
    const char* value = std::getenv("ZELMORA_APP_PASSWORD");
    return value != nullptr && *value != '\0' ? value : "bench-password";
}

} // namespace

int main(int argc, char* argv[])
{
    const std::string_view mode = argc > 1 ? argv[1] : "";
    try {
        provisioning::ClientConnection connection;
        if (mode == "print-sql") {
            ScriptWriter writer(connection);
            provisioning::runCreateSequence(writer, applicationPassword(), [](int, const std::string&) {});
            return 0;
        }
        if (mode == "create-once") {
            provisioning::runCreateSequence(connection, applicationPassword(), [](int, const std::string&) {});
            return 0;
        }
    } catch (const provisioning::Failure& failure) {
        std::cerr << failure.what() << '\n';
        return 1;
    }
    std::cerr << "usage: create_sequence_tool print-sql|create-once\n";
    return 2;
}
