#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QStringList>

// Where a secret must never turn up: the program's output and the files it could write.

// Files under the places a program may write to (its working folder, its home, its temporary
// and runtime folders, which the tests' registration puts in the build), changed since then,
// that hold the text.
QStringList filesWrittenSince(const QDateTime& since, const QByteArray& text);

// Sends the process's stdout and stderr into a file for the scope's lifetime. Qt Test's own
// report goes there too: when the running test has failed by the end of the scope, the captured
// text follows on the real stderr, with the secret masked, so the first failure is the one seen.
class OutputCapture {
public:
    OutputCapture(int file, QByteArray secret);
    ~OutputCapture();
    OutputCapture(const OutputCapture&) = delete;
    OutputCapture& operator=(const OutputCapture&) = delete;

private:
    int file_ = -1;
    long long start_ = 0;
    QByteArray secret_;
    int savedOut_ = -1;
    int savedErr_ = -1;
};
