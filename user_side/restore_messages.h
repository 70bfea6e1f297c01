#pragma once

#include "user_side/registry_busy_messages.h"

#include <QString>
#include <QStringList>

namespace provisioning {
struct CopyContents;
}

namespace user_side {

// What a copy holds, a line each: "bérlők: 3 sor" for every table (named as the question before
// a loss names them), then how many views, triggers, routines and events it has, if any.
QStringList copyContentsLines(const provisioning::CopyContents& contents);

// The box or the command's last words after a restore: what came back, and that the
// application account is set up.
QString restoreCompletionMessage(const provisioning::CopyContents& contents);

// The file chosen for a restore is not a copy of the program's, or cannot be read: why, and
// that nothing changed.
QString copyRefusedMessage(const QString& path, const QString& reason);

// The restore was stopped before its end: the registry is as it was. A copy made before the
// restore stays, and copyNote names it below this text, as below the completion message.
QString restoreStoppedMessage();

} // namespace user_side
