// The computer a processlist row names: its HOST without the client's port.
#include "provisioning/registry/registry_sessions.h"

#include <gtest/gtest.h>

TEST(HostWithoutPort, LeavesTheComputer)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"localhost", "localhost"},          // over the socket
        {"localhost:51234", "localhost"},
        {"192.168.1.20:3306", "192.168.1.20"},
        {"IRODA-PC2:60001", "IRODA-PC2"},
        {"::1:51234", "::1"},
        {"[fe80::1]:51234", "fe80::1"},
        {"pc:", "pc:"},
        {"", ""},
    };
    for (const auto& [host, computer] : cases)
        EXPECT_EQ(provisioning::hostWithoutPort(host), computer) << host;
}
