/*
 * Looks for a secret in what the process leaves behind. The search reads recently changed files
 * whole, skipping those above 64 MiB. The capture points both output descriptors at the caller's
 * file, restores them at scope end, and replays the text only after a failed test.
 */
#include "secret_traces.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTest>

#include <cstdio>
#include <utility>

#include <unistd.h>

QStringList filesWrittenSince(const QDateTime& since, const QByteArray& text)
{
    QStringList found;
    const QStringList roots = {QDir::currentPath(), QDir::homePath(), QDir::tempPath(),
                               qEnvironmentVariable("XDG_RUNTIME_DIR")};
    for (const QString& root : roots) {
        QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoSymLinks,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo file(it.next());
            if (file.lastModified() < since || file.size() > 64 * 1024 * 1024)
                continue;
            QFile content(file.filePath());
            if (content.open(QIODevice::ReadOnly) && content.readAll().contains(text))
                found << file.filePath();
        }
    }
    return found;
}

OutputCapture::OutputCapture(int file, QByteArray secret)
    : file_(file), start_(lseek(file, 0, SEEK_CUR)), secret_(std::move(secret))
{
    // Flushed before each switch, so buffered text lands on the side where it was printed.
    std::fflush(nullptr);
    savedOut_ = dup(STDOUT_FILENO);
    savedErr_ = dup(STDERR_FILENO);
    dup2(file, STDOUT_FILENO);
    dup2(file, STDERR_FILENO);
}

OutputCapture::~OutputCapture()
{
    std::fflush(nullptr);
    dup2(savedOut_, STDOUT_FILENO);
    dup2(savedErr_, STDERR_FILENO);
    close(savedOut_);
    close(savedErr_);
    if (!QTest::currentTestFailed())
        return;
    QByteArray captured;
    char buffer[4096];
    // pread leaves the shared file offset alone. With 5000 bytes captured it reads 4096, then 904,
    // then 0. Masking follows the loop, since a secret may span two reads.
    for (ssize_t got; (got = pread(file_, buffer, sizeof buffer, start_ + captured.size())) > 0;)
        captured.append(buffer, got);
    captured.replace(secret_, "<secret>");
    std::fprintf(stderr, "--- output captured while the test failed ---\n%s--- end of captured output ---\n",
                 captured.constData());
}
