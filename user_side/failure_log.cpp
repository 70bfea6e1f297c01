#include "user_side/failure_log.h"

#include "provisioning/connection/failure.h"

#include <QDateTime>
#include <QFile>
#include <QLoggingCategory>

namespace user_side {
namespace {

Q_LOGGING_CATEGORY(failureLog, "zelmora.failure", QtInfoMsg)

} // namespace

void logFailureDetail(const std::exception& failure)
{
    const auto* databaseFailure = dynamic_cast<const provisioning::Failure*>(&failure);
    // Other exceptions, and failures without detail, leave no entry in either place.
    if (databaseFailure == nullptr || databaseFailure->detail().empty())
        return;
    const QString entry = QString::fromStdString(failure.what()) + QLatin1Char('\n')
        + QString::fromStdString(databaseFailure->detail());
    qCDebug(failureLog).noquote() << entry;
    const QString fileName = qEnvironmentVariable("ZELMORA_FAILURE_LOG");
    if (fileName.isEmpty())
        return;
    QFile file(fileName);
    // Earlier entries are kept, and each new one starts with the local time in ISO form.
    if (file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        file.write((QDateTime::currentDateTime().toString(Qt::ISODate) + QLatin1Char(' ') + entry
                    + QLatin1Char('\n'))
                       .toUtf8());
}

} // namespace user_side
