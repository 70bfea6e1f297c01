// Writes the registry's copy to a new file in the folder given, the way the program does
// (user_side::writeCopyFile), through the built-in login, and prints the file, the rows, the seconds
// taken, and the process's resident memory before the copy and at its peak (kB), for
// bench/copy-vs-dump.sh.
#include "process_memory.h"
#include "provisioning/connection/client_connection.h"
#include "provisioning/copies/copy_writer.h"
#include "user_side/registry_copy_file.h"

#include <QDateTime>

#include <chrono>
#include <exception>
#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: registry_copy_tool <folder>\n";
        return 2;
    }
    try {
        provisioning::ClientConnection connection;
        connection.open();
        const long before = bench::statusKilobytes("VmRSS");
        std::uint64_t rows = 0;
        const auto started = std::chrono::steady_clock::now();
        const QString file = user_side::writeCopyFile(connection, QString::fromLocal8Bit(argv[1]),
                                                QDateTime::currentDateTime(),
                                                [&](const provisioning::CopyProgress& progress) { rows = progress.rowsInAll; }).path;
        const std::chrono::duration<double> taken = std::chrono::steady_clock::now() - started;
        std::cout << "file " << file.toStdString() << "\nrows " << rows << "\nseconds " << taken.count()
                  << "\nrss_before_kb " << before << "\nrss_peak_kb " << bench::statusKilobytes("VmHWM") << "\n";
        return 0;
    } catch (const std::exception& failure) {
        std::cerr << failure.what() << "\n";
        return 1;
    }
}
