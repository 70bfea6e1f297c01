// Whether the registry database is in use, as the real server answers: what the create sequence
// leaves (or less of it) counts as unused, anything else as in use, counted table by table.
#include "local_server.h"
#include "provisioning/connection/client_connection.h"
#include "provisioning/registry/create_sequence.h"
#include "provisioning/registry/registry_use.h"

#include <gtest/gtest.h>

namespace provisioning {
void PrintTo(const TableRows& table, std::ostream* out)
{
    *out << table.name << ':' << (table.rows ? std::to_string(*table.rows) : "view");
}
} // namespace provisioning

using namespace provisioning;

namespace {

const std::vector<TableRows> kSampleRows = {
    {"berlo", 1}, {"dij", 0}, {"egyenleg", 0}, {"hanyad", 1},
    {"kifiz", 1}, {"meghatalm", 0}, {"tulaj", 1}, {"hrsz", 1},
};

// The sample's counts, with one table's rows changed.
std::vector<TableRows> sampleWith(const std::string& table, std::uint64_t rows)
{
    auto tables = kSampleRows;
    for (auto& t : tables)
        if (t.name == table)
            t.rows = rows;
    return tables;
}

class RegistryUseOnServer : public testing::Test {
protected:
    void SetUp() override { local_server::forgetRegistry(); }
    void TearDown() override { local_server::forgetRegistry(); }

    void createRegistry()
    {
        runCreateSequence(connection, "registry-use-test", [](int, const std::string&) {});
    }

    ClientConnection connection;
};

} // namespace

TEST_F(RegistryUseOnServer, NothingOrOnlyWhatTheProgramMadeIsNotInUse)
{
    EXPECT_EQ(findRegistryInUse(connection), std::nullopt) << "no registry database";
    local_server::query("CREATE DATABASE zelmora");
    EXPECT_EQ(findRegistryInUse(connection), std::nullopt) << "an empty one";
    createRegistry();
    EXPECT_EQ(findRegistryInUse(connection), std::nullopt) << "the sample rows";
    local_server::query("DELETE FROM zelmora.hrsz");
    EXPECT_EQ(findRegistryInUse(connection), std::nullopt) << "a sample row deleted";
    local_server::query("DROP TABLE zelmora.kifiz, zelmora.dij");
    EXPECT_EQ(findRegistryInUse(connection), std::nullopt) << "some registry tables missing";
}

// The office's records are known by what the tables hold, not by how many rows: a sample row
// edited into a real one, the sample replaced by the office's own, a column or an object of the
// application's. The counts stay those of the rows.
TEST_F(RegistryUseOnServer, EditedSamplesAndTheApplicationsOwnObjectsAreInUse)
{
    struct Case {
        const char* name;
        const char* sql;
        std::vector<TableRows> registryTables;
    };
    const Case cases[] = {
        {"the sample lessee edited", "UPDATE zelmora.berlo SET bNev = 'Kővári Ödön', bDij = 180",
         kSampleRows},
        {"only the letters' case of a name changed", "UPDATE zelmora.tulaj SET jNeve = 'DA VERU'",
         kSampleRows},
        {"an owner's empty note filled in", "UPDATE zelmora.tulaj SET jMegjegyzes = 'ű'", kSampleRows},
        {"a date moved", "UPDATE zelmora.kifiz SET kDatum = '2009-01-02'", kSampleRows},
        {"a parcel's area entered", "UPDATE zelmora.hrsz SET tHA = 1.25", kSampleRows},
        {"the sample parcel deleted and one of the office's own",
         "DELETE FROM zelmora.hrsz; INSERT INTO zelmora.hrsz (tKod, tHRSZ) VALUES ('20001', '512/3')",
         kSampleRows},
        // Each row alike to the byte, its key too (an office may drop the key): the sample counts
        // once, the second row is the office's.
        {"the sample lessee twice", "ALTER TABLE zelmora.berlo MODIFY IDb int unsigned NOT NULL, DROP PRIMARY KEY;"
                                    "INSERT INTO zelmora.berlo SELECT * FROM zelmora.berlo",
         sampleWith("berlo", 2)},
        {"a column added", "ALTER TABLE zelmora.berlo ADD bEmail varchar(60)", kSampleRows},
        {"a column removed", "ALTER TABLE zelmora.tulaj DROP jAdoazon", kSampleRows},
        {"a trigger added",
         "CREATE TRIGGER zelmora.berlo_uj BEFORE INSERT ON zelmora.berlo FOR EACH ROW SET NEW.bAdo = 0",
         kSampleRows},
        {"a procedure added", "CREATE PROCEDURE zelmora.osszesit() SELECT COUNT(*) FROM zelmora.berlo",
         kSampleRows},
    };
    for (const auto& c : cases) {
        local_server::forgetRegistry();
        createRegistry();
        ASSERT_EQ(findRegistryInUse(connection), std::nullopt) << c.name << ": before the change";
        local_server::query(c.sql);
        const auto inUse = findRegistryInUse(connection);
        ASSERT_TRUE(inUse) << c.name;
        EXPECT_EQ(inUse->registryTables, c.registryTables) << c.name;
        EXPECT_EQ(inUse->otherTables, std::vector<TableRows>()) << c.name;
    }
}

TEST_F(RegistryUseOnServer, RowsOrTablesBeyondTheSampleAreInUseAndCounted)
{
    struct Case {
        const char* name;
        const char* sql;
        std::vector<TableRows> registryTables;
        std::vector<TableRows> otherTables;
    };
    const Case cases[] = {
        {"two more lessees", "INSERT INTO zelmora.berlo (bNev) VALUES ('Kovács'), ('Szabó')",
         sampleWith("berlo", 3), {}},
        {"a fee where the sample has none", "INSERT INTO zelmora.dij (dKod) VALUES ('1')",
         sampleWith("dij", 1), {}},
        {"lessees in InnoDB", "ALTER TABLE zelmora.berlo ENGINE=InnoDB;"
                              "INSERT INTO zelmora.berlo (bNev) VALUES ('Kovács')",
         sampleWith("berlo", 2), {}},
        {"a table and a view of the application's",
         "CREATE TABLE zelmora.naplo (n int); INSERT INTO zelmora.naplo VALUES (1), (2);"
         "CREATE VIEW zelmora.osszesito AS SELECT * FROM zelmora.berlo",
         kSampleRows, {{"naplo", 2}, {"osszesito", std::nullopt}}},
        {"an empty table whose name is SQL",
         "CREATE TABLE zelmora.`x``; DROP DATABASE zelmora; --` (n int)",
         kSampleRows, {{"x`; DROP DATABASE zelmora; --", 0}}},
    };
    for (const auto& c : cases) {
        local_server::forgetRegistry();
        createRegistry();
        local_server::query(c.sql);
        const auto inUse = findRegistryInUse(connection);
        ASSERT_TRUE(inUse) << c.name;
        EXPECT_EQ(inUse->registryTables, c.registryTables) << c.name;
        EXPECT_EQ(inUse->otherTables, c.otherTables) << c.name;
    }
    EXPECT_EQ(local_server::scalar("SHOW DATABASES LIKE 'zelmora'"), "zelmora");
}
