// The registry database on the real server after a create sequence: tables, columns, keys and
// sample rows as the registry application expects them.
#include "local_server.h"
#include "provisioning/connection/client_connection.h"
#include "provisioning/registry/create_sequence.h"
#include "provisioning/connection/failure.h"

#include <gtest/gtest.h>

using namespace provisioning;
using local_server::Row;

namespace {

// One column as the registry defines it: name, type, default (as written in the definition;
// "" for the identifier, which has none).
struct Column {
    // Compared as written with COLUMN_NAME, so the case of the letters counts: "bIrszam" and
    // "birszam" would differ.
    const char* name;
    // Spelled as MariaDB reports it, with the integer display width; expectedColumnRow derives the
    // MySQL spelling from it.
    const char* type;
    // Three forms must stay distinct: "" is for the identifier alone, the bare word NULL means the
    // column has no default, and "\"\"" (two quote characters) is a default of the empty string.
    const char* defaultValue;
};

struct Table {
    const char* name;
    // In the order the server numbers them. The column test treats index 0 as the identifier, so
    // the auto_increment key has to come first.
    std::vector<Column> columns;
};

// The list is built on the first call and lives until the program ends, so the returned reference
// stays valid. The order of the tables does not matter here, because each is looked up by its
// name.
const std::vector<Table>& registryTables()
{
    static const std::vector<Table> tables = {
        {"berlo", {{"IDb", "int(10) unsigned", ""}, {"bNev", "varchar(45)", "\"\""},
                   {"bIrszam", "varchar(4)", "\"\""}, {"bHelyseg", "varchar(45)", "\"\""},
                   {"bUtca", "varchar(45)", "\"\""}, {"bAdoszam", "varchar(13)", "\"\""},
                   {"bDij", "int(4)", "\"0\""}, {"bAdo", "int(4)", "\"0\""},
                   {"bMegjegyzes", "varchar(200)", "\"\""}}},
        {"dij", {{"IDd", "int(10)", ""}, {"dKod", "varchar(5)", "\"\""},
                 {"dBerlokod", "varchar(5)", "\"\""}, {"dHkod", "varchar(5)", "\"\""},
                 {"dEv", "varchar(4)", "\"\""}, {"dFt", "int(10)", "NULL"}}},
        {"egyenleg", {{"IDe", "int(11)", ""}, {"ejNevkod", "varchar(5)", "\"\""},
                      {"edHkod", "varchar(5)", "\"\""}, {"edEv", "varchar(4)", "\"\""},
                      {"edFt", "int(10)", "NULL"}, {"ekKod", "varchar(5)", "\"\""},
                      {"ekDatum", "date", "NULL"}, {"ekKiFt", "int(10)", "NULL"},
                      {"ekBizszam", "varchar(8)", "\"\""}}},
        {"hanyad", {{"IDh", "int(10) unsigned", ""}, {"hKod", "varchar(5)", "\"\""},
                    {"hBERLOkod", "varchar(5)", "\"\""}, {"hHRSZkod", "varchar(5)", "\"\""},
                    {"hNEVkod", "varchar(5)", "\"\""}, {"hBhat", "varchar(45)", "\"\""},
                    {"hHanyada", "int(11)", "\"0\""}, {"hHanyad", "int(11)", "\"1\""},
                    {"hJogcim", "varchar(45)", "\"\""}, {"hJogallas", "varchar(45)", "\"\""},
                    {"hha", "float(10,4)", "\"0.0000\""}, {"hAK", "float(10,2)", "\"0.00\""},
                    {"hDij", "int(10)", "\"0\""}, {"hMegjegyzes", "varchar(200)", "\"\""}}},
        {"kifiz", {{"IDk", "int(10)", ""}, {"kKod", "varchar(5)", "\"\""},
                   {"kBerlokod", "varchar(5)", "\"\""}, {"kNevKod", "varchar(5)", "\"\""},
                   {"kDatum", "date", "NULL"}, {"kKiFt", "int(10)", "NULL"},
                   {"kBizszam", "varchar(8)", "\"\""}, {"kSzoveg", "varchar(200)", "\"\""}}},
        {"meghatalm", {{"IDm", "int(10) unsigned", ""}, {"mMkod", "varchar(5)", "\"\""},
                       {"mMzottKod", "varchar(5)", "\"\""}, {"mMzoKod", "varchar(5)", "\"\""},
                       {"mHrszKod", "varchar(5)", "\"\""}, {"mBerloKod", "varchar(5)", "\"\""},
                       {"mHkod", "varchar(5)", "\"\""}, {"mJel", "char(1)", "\"\""}}},
        {"tulaj", {{"IDj", "int(10) unsigned", ""}, {"jKod", "varchar(5)", "\"\""},
                   {"jBERLOKod", "varchar(5)", "\"\""}, {"jNeve", "varchar(45)", "\"\""},
                   {"jAnyja", "varchar(45)", "\"\""}, {"jSzul", "varchar(4)", "\"\""},
                   {"jIrszam", "varchar(4)", "\"\""}, {"jHelyseg", "varchar(45)", "\"\""},
                   {"jUtca", "varchar(45)", "\"\""}, {"jMegjegyzes", "varchar(200)", "\"\""},
                   {"jAdoazon", "varchar(10)", "\"\""}}},
        {"hrsz", {{"IDt", "int(10) unsigned", ""}, {"tKod", "varchar(5)", "\"\""},
                  {"tBERLOKod", "varchar(5)", "\"\""}, {"tHRSZ", "varchar(45)", "\"\""},
                  {"tMuvag", "varchar(45)", "\"\""}, {"tMo", "varchar(45)", "\"\""},
                  {"tTelepules", "varchar(45)", "\"\""}, {"tFekves", "varchar(45)", "\"\""},
                  {"tHA", "float(10,4)", "\"0.0000\""}, {"tAK", "float(10,2)", "\"0.00\""},
                  {"tHanyad", "int(6)", "\"0\""}, {"tMegjegyzes", "varchar(200)", "\"\""}}},
    };
    return tables;
}

// The row information_schema.COLUMNS gives for a column: type, nullable, default, collation.
// The servers show the same definition in two ways. MariaDB (since 10.2.7) gives the default as
// an SQL expression: text quoted, no default as the word NULL. MySQL gives the default's value:
// text unquoted, no default as SQL NULL; and (since 8.0.19, which dropped the integer display
// width) "int" where MariaDB keeps "int(10)".
Row expectedColumnRow(const Column& column, bool identifier, bool mysql)
{
    std::string type = column.type;
    // The width is cut out and whatever follows the bracket is kept: "int(10) unsigned" becomes
    // "int unsigned" and "int(4)" becomes "int". The test includes the bracket, so "float(10,4)"
    // passes through with its precision.
    if (mysql && type.starts_with("int("))
        type = "int" + type.substr(type.find(')') + 1);
    // Text columns alone have a collation, and theirs are the defaults MariaDB keeps in quotes;
    // dates and numbers have neither.
    const bool text = type.starts_with("varchar") || type.starts_with("char");
    std::string shownDefault = column.defaultValue;
    // The identifier is handled first because its empty definition has no quotes to strip and
    // would otherwise be expected as an empty string. On MariaDB the word NULL matches neither
    // branch and stays as it is. A varchar's "\"\"" becomes '' on MariaDB and an empty string on
    // MySQL, while "\"0.00\"" of a float becomes 0.00 on both.
    if (identifier || (mysql && shownDefault == "NULL"))
        shownDefault = "(none)";
    else if (shownDefault.starts_with('"'))  // written in double quotes
        shownDefault = text && !mysql ? "'" + shownDefault.substr(1, shownDefault.size() - 2) + "'"
                                      : shownDefault.substr(1, shownDefault.size() - 2);
    // The fields follow the SELECT list of the column test, since rows are compared position by
    // position. "(none)" is the same word that query puts in place of an SQL NULL.
    return {column.name, type, identifier ? "NO" : "YES", shownDefault,
            text ? "latin2_hungarian_ci" : "(none)", identifier ? "auto_increment" : ""};
}

// All tests of the suite share one registry, created once. They either read it or send inserts the
// server has to refuse, so they can run in any order; a test that changed rows would break the
// exact comparisons of the others.
class RegistryOnServer : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        local_server::forgetRegistry();
        ClientConnection connection;
        // The callback receives an int and a text during the sequence; nothing here depends on
        // them, so it does nothing.
        runCreateSequence(connection, "schema-test", [](int, const std::string&) {});
    }
    static void TearDownTestSuite() { local_server::forgetRegistry(); }
};

} // namespace

// Checks one table at a time against registryTables, with expectedColumnRow translating each
// definition into the form the connected server reports.
TEST_F(RegistryOnServer, TablesHaveTheirColumnsInOrderWithTypesDefaultsAndCollations)
{
    for (const auto& table : registryTables()) {
        // IFNULL keeps a missing default or collation apart from an empty string. The order by
        // position is needed because the rows are matched to the definition by index.
        const auto rows = local_server::query(
            "SELECT COLUMN_NAME, COLUMN_TYPE, IS_NULLABLE, IFNULL(COLUMN_DEFAULT, '(none)'),"
            " IFNULL(COLLATION_NAME, '(none)'), EXTRA FROM information_schema.COLUMNS"
            " WHERE TABLE_SCHEMA = 'zelmora' AND TABLE_NAME = '" + std::string(table.name)
            + "' ORDER BY ORDINAL_POSITION");
        // Ends the test before the loop could index past the shorter list. A table that does not
        // exist gives zero rows and is caught here too.
        ASSERT_EQ(rows.size(), table.columns.size()) << table.name;
        for (std::size_t i = 0; i < rows.size(); ++i)
            EXPECT_EQ(rows[i], expectedColumnRow(table.columns[i], i == 0, local_server::isMySql()))
                << table.name;
    }
}

// Both results are compared as whole lists, so an additional table or key fails the test just as a
// missing one does.
TEST_F(RegistryOnServer, TablesAreMyIsamLatin2HungarianWithTheirKeys)
{
    // Sorted by name like the query's result, unlike registryTables, where hrsz comes last.
    const std::vector<Row> tables = {
        {"berlo", "MyISAM", "latin2_hungarian_ci"}, {"dij", "MyISAM", "latin2_hungarian_ci"},
        {"egyenleg", "MyISAM", "latin2_hungarian_ci"}, {"hanyad", "MyISAM", "latin2_hungarian_ci"},
        {"hrsz", "MyISAM", "latin2_hungarian_ci"}, {"kifiz", "MyISAM", "latin2_hungarian_ci"},
        {"meghatalm", "MyISAM", "latin2_hungarian_ci"}, {"tulaj", "MyISAM", "latin2_hungarian_ci"},
    };
    EXPECT_EQ(local_server::query("SELECT TABLE_NAME, ENGINE, TABLE_COLLATION"
                                  " FROM information_schema.TABLES WHERE TABLE_SCHEMA = 'zelmora'"
                                  " ORDER BY TABLE_NAME"),
              tables);

    // table, key, unique (NON_UNIQUE = 0), column
    const std::vector<Row> keys = {
        {"berlo", "PRIMARY", "0", "IDb"},          {"dij", "PRIMARY", "0", "IDd"},
        {"egyenleg", "PRIMARY", "0", "IDe"},       {"hanyad", "PRIMARY", "0", "IDh"},
        {"hanyad", "ind_hanyad", "1", "hHRSZkod"}, {"hanyad", "ind_haszn_2", "0", "hKod"},
        {"hrsz", "PRIMARY", "0", "IDt"},           {"hrsz", "ind_tKod", "0", "tKod"},
        {"kifiz", "PRIMARY", "0", "IDk"},          {"meghatalm", "PRIMARY", "0", "IDm"},
        {"tulaj", "PRIMARY", "0", "IDj"},          {"tulaj", "ind_jKod", "0", "jKod"},
    };
    // The comparison with 'PRIMARY' gives 1 or 0, so sorting it in descending order puts the
    // primary key first in each table; by name alone ind_hanyad would come before it. Each key
    // covers a single column, hence one row per key.
    EXPECT_EQ(local_server::query("SELECT TABLE_NAME, INDEX_NAME, NON_UNIQUE, COLUMN_NAME"
                                  " FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = 'zelmora'"
                                  " ORDER BY TABLE_NAME, INDEX_NAME = 'PRIMARY' DESC, INDEX_NAME"),
              keys);
}

// Checks the letters twice: first as the server converts them for the client, then as the bytes in
// the table, which no conversion can hide.
TEST_F(RegistryOnServer, SampleRowsReadBackWithTheirLatin2Letters)
{
    // Every stored value of the one linked sample set, in the tables' column order, as the server
    // converts it: quoted numbers into integers, "2009.01.01" into a date. Read through a utf8mb4 client, so a
    // letter stored as the wrong latin2 byte reads back as another letter.
    const std::vector<std::pair<std::string, Row>> rows = {
        {"berlo", {"1", "DAZA Zuduvudaderozo", "6947", "Nyárkapu", "Fö u.100.", "12345678-1-12",
                   "150", "0", ""}},
        {"hanyad", {"1", "40000", "1", "20000", "30000", "határozat", "1", "1", "jogcim",
                    "jogállás", "0.0000", "0.00", "1", ""}},
        {"kifiz", {"1", "10000", "1", "0", "2009-01-01", "0", "90000000", ""}},
        {"tulaj", {"1", "30000", "1", "Da Veru", "Reda Varur", "1900", "6947", "Nyárkapu",
                   "Fö u. 101.", "", ""}},
        {"hrsz", {"1", "20000", "1", "1234", "szántó", "1", "Nyárkapu", "külterület", "0.0000",
                  "0.00", "1", ""}},
    };
    // The expected value is a list of exactly one row, so a second sample row would fail as well.
    // SELECT * ties the values to the column order.
    for (const auto& [table, row] : rows)
        EXPECT_EQ(local_server::query("SELECT * FROM zelmora." + table), std::vector<Row>{row})
            << table;
    // The sample set has no rows for these three tables, yet they must exist, as the count is read
    // from each.
    for (const char* empty : {"dij", "egyenleg", "meghatalm"})
        EXPECT_EQ(local_server::scalar(std::string("SELECT COUNT(*) FROM zelmora.") + empty), "0")
            << empty;

    // The stored bytes of every accented value: á E1, ó F3, ö F6, ü FC in ISO-8859-2.
    const struct {
        const char* column;
        const char* table;
        // Two uppercase digits for each byte, as HEX writes them. In latin2 a letter is one byte,
        // so the eight letters of Nyárkapu give 16 digits; as UTF-8 the á would be C3A1 and give
        // 18.
        const char* hex;
    } letters[] = {
        {"bHelyseg", "berlo", "4E79E1726B617075"},           // Nyárkapu
        {"bUtca", "berlo", "46F620752E3130302E"},            // Fö u.100.
        {"hBhat", "hanyad", "686174E1726F7A6174"},           // határozat
        {"hJogallas", "hanyad", "6A6F67E16C6CE173"},         // jogállás
        {"jHelyseg", "tulaj", "4E79E1726B617075"},           // Nyárkapu
        {"jUtca", "tulaj", "46F620752E203130312E"},          // Fö u. 101.
        {"tMuvag", "hrsz", "737AE16E74F3"},                  // szántó
        {"tTelepules", "hrsz", "4E79E1726B617075"},          // Nyárkapu
        {"tFekves", "hrsz", "6BFC6C746572FC6C6574"},         // külterület
    };
    // Reads one value without a WHERE clause, which relies on each of these tables holding its
    // single sample row.
    for (const auto& letter : letters)
        EXPECT_EQ(local_server::scalar(std::string("SELECT HEX(") + letter.column
                                       + ") FROM zelmora." + letter.table),
                  letter.hex)
            << letter.column;
}

TEST_F(RegistryOnServer, UniqueKeysRefuseADuplicateCode)
{
    // Each code is already in the sample row of its table. The inserts set nothing else and the
    // identifier is generated, so the unique key on the code is the one that can refuse them.
    const char* duplicates[] = {
        "INSERT INTO `hanyad` (hKod) VALUES (\"40000\")",
        "INSERT INTO `tulaj` (jKod) VALUES (\"30000\")",
        "INSERT INTO `hrsz` (tKod) VALUES (\"20000\")",
    };
    ClientConnection connection;
    // The inserts name their tables without a database, so it has to be selected first on this
    // same connection.
    connection.execute({"USE zelmora"});
    for (const char* insert : duplicates) {
        // Caught separately for each insert, so that one unexpected outcome does not keep the
        // remaining tables from being checked.
        try {
            connection.execute({insert});
            ADD_FAILURE() << "accepted: " << insert;
        } catch (const Failure& failure) {
            // 1062 is the server's error for a duplicate key entry. Checking the number keeps a
            // refusal for another reason, such as a missing table, from passing as success.
            EXPECT_EQ(failure.errorNumber(), 1062u) << insert;
        }
    }
}
