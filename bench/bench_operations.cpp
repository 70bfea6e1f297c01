// Per-operation time of the create sequence and the removal through our own connection,
// against the local server (run as its administrator).
#include "provisioning/client_connection.h"
#include "provisioning/create_sequence.h"
#include "provisioning/database_removal.h"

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

} // namespace
