// The client library is loaded on the first open, not before; a list of files that gives no
// usable library is a failure of opening with the exact list in its text.
#include "provisioning/client_connection.h"
#include "provisioning/failure.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace provisioning;

namespace {

bool clientLibraryMapped()
{
    std::ifstream maps("/proc/self/maps");
    std::stringstream text;
    text << maps.rdbuf();
    const std::string all = text.str();
    return all.find("libmariadb") != std::string::npos
        || all.find("libmysqlclient") != std::string::npos
        || all.find("libperconaserverclient") != std::string::npos;
}

std::string openFailure(const std::vector<std::string>& libraries)
{
    ConnectionSettings settings = ConnectionSettings::builtIn();
    settings.libraryFileNames = libraries;
    ClientConnection connection(settings);
    try {
        connection.execute({"SELECT 1"});
    } catch (const Failure& failure) {
        EXPECT_FALSE(connection.isOpen());
        return failure.what();
    }
    return "(no failure)";
}

} // namespace

TEST(ClientLibraryLoading, NothingIsLoadedBeforeTheFirstOpen)
{
    ASSERT_FALSE(clientLibraryMapped());

    // Missing files, and a file that loads but lacks the client functions (the C library).
    EXPECT_EQ(openFailure({"libzelmora-missing.so.1", "libalso-missing.so"}),
              "No dynamic library from the list libzelmora-missing.so.1, libalso-missing.so found");
    EXPECT_EQ(openFailure({"libc.so.6"}), "No dynamic library from the list libc.so.6 found");
    EXPECT_FALSE(clientLibraryMapped());

    ClientConnection connection;
    EXPECT_FALSE(clientLibraryMapped());
    connection.open();
    EXPECT_TRUE(connection.isOpen());
    EXPECT_TRUE(clientLibraryMapped());
}

TEST(ClientLibraryLoading, DefaultListPrefersConnectorCAndEndsWithUnversionedNames)
{
    const auto& names = defaultClientLibraryNames();
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), "libmariadb.so.3");
    EXPECT_EQ(names.back(), "libperconaserverclient.so");
    EXPECT_EQ(ConnectionSettings::builtIn().libraryFileNames, names);
    EXPECT_EQ(ConnectionSettings::builtIn().database, "test");
    EXPECT_EQ(ConnectionSettings::builtIn().port, 3306u);
    EXPECT_TRUE(ConnectionSettings::builtIn().host.empty());
    EXPECT_TRUE(ConnectionSettings::builtIn().user.empty());
    EXPECT_TRUE(ConnectionSettings::builtIn().password.empty());
}
