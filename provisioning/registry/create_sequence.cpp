/*
 * Rebuilds the registry database over an open connection. runCreateSequence starts with
 * runAccountSetup, then makes and selects `zelmora`, drops the old tables and creates the new ones
 * from the registry statement texts, reporting after each table. Data in the old tables is lost,
 * and a failure part way leaves the registry incomplete, since nothing undoes the earlier
 * statements.
 */
#include "provisioning/registry/create_sequence.h"

#include "provisioning/registry/account_grant.h"
#include "provisioning/connection/connection.h"
#include "provisioning/registry/registry_schema.h"

namespace provisioning {

void runAccountSetup(Connection& connection, std::string_view applicationPassword)
{
    // A refused password throws here, before any account statement goes out, so in the create
    // sequence the old tables survive it.
    checkApplicationPassword(applicationPassword);
    const ServerVersion version = parseServerVersion(connection.serverVersion());
    // The statements hold their own copy of the escaped password, and the loop keeps the returned
    // list alive until it ends.
    for (const auto& grant :
         accountGrantStatements(version, connection.escapeString(applicationPassword)))
        connection.execute(grant);
}

void runCreateSequence(Connection& connection, std::string_view applicationPassword,
                       const ReportFunction& report)
{
    runAccountSetup(connection, applicationPassword);

    // MySQL and MariaDB run the text behind !32312 as SQL from version 3.23.12 on, so an existing
    // database or a missing table raises no error.
    connection.execute({"CREATE DATABASE /*!32312 IF NOT EXISTS*/ `zelmora`; "});
    connection.execute({" USE zelmora "});
    connection.execute({"drop table /*!32312 IF  EXISTS*/ `kifiz`"});
    connection.execute({"drop table /*!32312 IF  EXISTS*/ `dij`"});
    connection.execute({"drop table /*!32312 IF  EXISTS*/ `egyenleg`"});
    connection.execute({"drop table /*!32312 IF  EXISTS*/ `hanyad`"});
    connection.execute({"drop table /*!32312 IF  EXISTS*/ `meghatalm`"});
    connection.execute({"drop table /*!32312 IF  EXISTS*/ `hrsz`"});
    connection.execute({"drop table /*!32312 IF  EXISTS*/ `tulaj`"});
    connection.execute({"drop table /*!32312 IF  EXISTS*/ `berlo`"});
    connection.execute({" USE zelmora "});

    // Each report follows the sample row where the table has one: step 1 means that `berlo` is
    // both created and filled.
    connection.execute(registry::berloTable);
    connection.execute(registry::berloSampleRow);
    report(1, "1.Bérlö tábla létrehozva ");
    connection.execute(registry::dijTable);
    report(2, "2.Dij tábla létrehozva ");
    connection.execute(registry::egyenlegTable);
    report(3, "3.Egyenleg tábla létrehozva ");
    connection.execute(registry::hanyadTable);
    connection.execute(registry::hanyadSampleRow);
    report(4, "4.Hányad tábla létrehozva ");
    connection.execute(registry::kifizTable);
    connection.execute(registry::kifizSampleRow);
    report(5, "5.Kifizetés tábla létrehozva ");
    connection.execute(registry::meghatalmTable);
    report(6, "6.Meghatalmazás tábla létrehozva ");
    connection.execute(registry::tulajTable);
    connection.execute(registry::tulajSampleRow);
    report(7, "7.Tulajdonos tábla létrehozva ");
    connection.execute(registry::hrszTable);
    connection.execute(registry::hrszSampleRow);
    report(8, "8.Helyrajziszám tábla létrehozva ");
}

} // namespace provisioning
