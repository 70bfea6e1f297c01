// Per-operation time of the create sequence, the removal, the check whether the registry is in
// use and the look-up of other connections that use it, through our own connection, against the local server (run as its administrator).
#include "provisioning/connection/client_connection.h"
#include "provisioning/registry/create_sequence.h"
#include "provisioning/registry/database_removal.h"
#include "provisioning/registry/registry_sessions.h"
#include "provisioning/registry/registry_use.h"

#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

namespace {

void ignoreReport(int, const std::string&) {}

void BM_OpenConnection(benchmark::State& state)
{
    for (auto _ : state) {
        provisioning::ClientConnection connection;
        connection.open();
    }
}
BENCHMARK(BM_OpenConnection)->Unit(benchmark::kMillisecond);

void BM_CreateSequence(benchmark::State& state)
{
    provisioning::ClientConnection connection;
    connection.open();
    for (auto _ : state)
        provisioning::runCreateSequence(connection, "bench-password", ignoreReport);
}
BENCHMARK(BM_CreateSequence)->Unit(benchmark::kMillisecond);

void BM_DatabaseRemoval(benchmark::State& state)
{
    provisioning::ClientConnection connection;
    connection.open();
    for (auto _ : state) {
        state.PauseTiming();
        provisioning::runCreateSequence(connection, "bench-password", ignoreReport);
        state.ResumeTiming();
        provisioning::runDatabaseRemoval(connection);
    }
}
BENCHMARK(BM_DatabaseRemoval)->Unit(benchmark::kMillisecond);

// The check before each button on a registry with only the sample rows: no question follows.
void BM_RegistryCheckUnused(benchmark::State& state)
{
    provisioning::ClientConnection connection;
    provisioning::runCreateSequence(connection, "bench-password", ignoreReport);
    for (auto _ : state)
        benchmark::DoNotOptimize(provisioning::findRegistryInUse(connection));
}
BENCHMARK(BM_RegistryCheckUnused)->Unit(benchmark::kMillisecond);

// The check, counting for the question, on a registry of a million lessees; argument 0 keeps
// the tables MyISAM, 1 converts the lessees to InnoDB, where COUNT(*) reads the whole table.
void BM_RegistryCheckMillionLessees(benchmark::State& state)
{
    provisioning::ClientConnection connection;
    provisioning::runCreateSequence(connection, "bench-password", ignoreReport);
    if (state.range(0) == 1)
        connection.execute({"ALTER TABLE zelmora.berlo ENGINE=InnoDB"});
    connection.execute({"INSERT INTO zelmora.berlo (bNev, bIrszam, bHelyseg, bUtca, bAdoszam)",
                        "SELECT CONCAT('Bérlő ', seq), '6947', 'Nyárkapu', 'Fő utca 1.',",
                        "'12345678-1-12' FROM seq_2_to_1000000"});
    provisioning::findRegistryInUse(connection);  // warm, as the server is after a while in use
    for (auto _ : state)
        benchmark::DoNotOptimize(provisioning::findRegistryInUse(connection));
    provisioning::runDatabaseRemoval(connection);
}
BENCHMARK(BM_RegistryCheckMillionLessees)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(10);

// The look-up of other connections before each button, with the argument's number of idle
// connections on the server besides ours (the server's connection limit raised for it and put
// back afterwards).
void BM_RegistrySessionsAmongIdleConnections(benchmark::State& state)
{
    provisioning::ClientConnection connection;
    const auto limit = connection.query({"SELECT @@GLOBAL.max_connections"}).at(0).at(0).value();
    connection.execute({"SET GLOBAL max_connections = " + std::to_string(state.range(0) + 100)});
    std::vector<std::unique_ptr<provisioning::ClientConnection>> idle;
    for (int k = 0; k < state.range(0); ++k) {
        idle.push_back(std::make_unique<provisioning::ClientConnection>());
        idle.back()->open();
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(provisioning::findRegistrySessions(connection));
    idle.clear();
    connection.execute({"SET GLOBAL max_connections = " + limit});
}
BENCHMARK(BM_RegistrySessionsAmongIdleConnections)->Arg(0)->Arg(300)->Unit(benchmark::kMillisecond);

} // namespace
