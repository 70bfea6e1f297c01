/*
 * Writes a debug entry just for a provisioning::Failure with a non-empty detail; other exceptions,
 * and a failure without detail, add nothing to the log.
 */
#include "gui/failure_log.h"

#include "provisioning/failure.h"

#include <QLoggingCategory>

namespace gui {
namespace {

Q_LOGGING_CATEGORY(failureLog, "zelmora.failure", QtInfoMsg)

} // namespace

void logFailureDetail(const std::exception& failure)
{
    const auto* databaseFailure = dynamic_cast<const provisioning::Failure*>(&failure);
    if (databaseFailure != nullptr && !databaseFailure->detail().empty())
        qCDebug(failureLog).noquote() << failure.what() << "\n" << databaseFailure->detail().c_str();
}

} // namespace gui
