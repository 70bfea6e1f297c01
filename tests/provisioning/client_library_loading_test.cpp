// The client library is loaded on the first open, not before; a list of files that gives no
// usable library is a failure of opening with the exact list in its text.
#include "client_library_mapped.h"
#include "provisioning/connection/client_connection.h"
#include "provisioning/connection/client_library_platform.h"
#include "provisioning/connection/failure.h"

#include <gtest/gtest.h>

using namespace provisioning;

namespace {

struct OpenFailure {
    std::string text;
    std::string detail;
};

OpenFailure openFailure(const std::vector<std::string>& libraries)
{
    ConnectionSettings settings = ConnectionSettings::builtIn();
    settings.libraryFileNames = libraries;
    ClientConnection connection(settings);
    try {
        connection.execute({"SELECT 1"});
    } catch (const Failure& failure) {
        EXPECT_FALSE(connection.isOpen());
        return {failure.what(), failure.detail()};
    }
    return {"(no failure)", {}};
}

} // namespace

TEST(ClientLibraryLoading, NothingIsLoadedBeforeTheFirstOpen)
{
    ASSERT_FALSE(clientLibraryMapped());

    // Missing files, and a file that loads but lacks the client functions (the C library). The
    // text names the list; the detail keeps each file's own reason, the loader's words included.
    const OpenFailure missing = openFailure({"libzelmora-missing.so.1", "libalso-missing.so"});
    EXPECT_EQ(missing.text,
              "No dynamic library from the list libzelmora-missing.so.1, libalso-missing.so found");
    EXPECT_EQ(missing.detail,
              "libzelmora-missing.so.1: libzelmora-missing.so.1: cannot open shared object file: "
              "No such file or directory\n"
              "libalso-missing.so: libalso-missing.so: cannot open shared object file: "
              "No such file or directory");
    const OpenFailure unsuitable = openFailure({"libc.so.6"});
    EXPECT_EQ(unsuitable.text, "No dynamic library from the list libc.so.6 found");
    EXPECT_EQ(unsuitable.detail, "libc.so.6: lacks mysql_server_init");
    EXPECT_FALSE(clientLibraryMapped());

    ClientConnection connection;
    EXPECT_FALSE(clientLibraryMapped());
    connection.open();
    EXPECT_TRUE(connection.isOpen());
    EXPECT_TRUE(clientLibraryMapped());
}

TEST(ClientLibraryLoading, DefaultListPrefersConnectorCAndEndsWithUnversionedNames)
{
    const auto& names = client_library_platform::defaultFileNames();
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
