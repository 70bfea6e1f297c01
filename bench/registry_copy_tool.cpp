// Writes the registry's copy to a new file in the folder given, the way the program does
// (user_side::writeCopyFile), through the built-in login, and prints the file, the rows, the seconds
// taken (in all, and up to the copy's last statement to the server: the reading and writing,
// before the file is synced and read back by the check), and the process's resident memory
// before the copy and at its peak (kB), for bench/copy-vs-dump.sh.
#include "process_memory.h"
#include "provisioning/connection/client_connection.h"
#include "provisioning/connection/forwarding_connection.h"
#include "provisioning/copies/copy_writer.h"
#include "user_side/registry_copy_file.h"

#include <QDateTime>

#include <chrono>
#include <exception>
#include <iostream>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

// Notes when the last call to the server returned.
class TimedConnection final : public provisioning::ForwardingConnection {
public:
    using ForwardingConnection::ForwardingConnection;

    void execute(const provisioning::StatementText& statement) override
    {
        ForwardingConnection::execute(statement);
        lastAnswer = Clock::now();
    }
    std::vector<provisioning::ResultRow> query(const provisioning::StatementText& statement) override
    {
        auto rows = ForwardingConnection::query(statement);
        lastAnswer = Clock::now();
        return rows;
    }
    void forEachRow(const provisioning::StatementText& statement,
                    const std::function<void(provisioning::RowView)>& onRow) override
    {
        ForwardingConnection::forEachRow(statement, onRow);
        lastAnswer = Clock::now();
    }

    Clock::time_point lastAnswer;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: registry_copy_tool <folder>\n";
        return 2;
    }
    try {
        provisioning::ClientConnection server;
        server.open();
        TimedConnection connection(server);
        const long before = bench::statusKilobytes("VmRSS");
        std::uint64_t rows = 0;
        const auto started = Clock::now();
        const QString file = user_side::writeCopyFile(connection, QString::fromLocal8Bit(argv[1]),
                                                QDateTime::currentDateTime(),
                                                [&](const provisioning::CopyProgress& progress) { rows = progress.rowsInAll; }).path;
        const std::chrono::duration<double> taken = Clock::now() - started;
        const std::chrono::duration<double> writing = connection.lastAnswer - started;
        std::cout << "file " << file.toStdString() << "\nrows " << rows << "\nseconds " << taken.count()
                  << "\nwriting_seconds " << writing.count()
                  << "\nrss_before_kb " << before << "\nrss_peak_kb " << bench::statusKilobytes("VmHWM") << "\n";
        return 0;
    } catch (const std::exception& failure) {
        std::cerr << failure.what() << "\n";
        return 1;
    }
}
