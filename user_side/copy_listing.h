#pragma once

#include "provisioning/copies/copy_check.h"
#include "provisioning/copies/copy_file_source.h"

#include <QDateTime>
#include <QString>

#include <cstddef>
#include <optional>
#include <vector>

namespace user_side {

// A copy found in the copy folder, for the list a restore chooses from.
struct ListedCopy {
    QString path;
    QDateTime madeAt;  // from the copy's header, else its name, else the file's time
    std::optional<provisioning::CopyContents> contents;  // none when it cannot be read
    QString problem;   // why not, in Hungarian
};

// The program's copies in folder ("zelmora-….sql"), newest first, each with what it holds as its
// header and closing line say (provisioning::readCopySummary). None when the folder is missing.
std::vector<ListedCopy> listCopies(const QString& folder);

// Which of copies (listCopies' order) a restore offers at first: the newest that can be
// restored, as far as its listing tells, or the newest when none can (choosing it says why).
// 0 for none.
std::size_t firstChoice(const std::vector<ListedCopy>& copies);

// The file at path as a copy to read; the path may hold any letter on every platform.
provisioning::FileCopySource copySourceAt(const QString& path);

} // namespace user_side
