/*
 * Builds the Hungarian texts for a database or server that something else is using, and the text
 * of a failure in general. The advice in them takes its closing words from retryText, so it fits
 * both the window and the command line. registryUsedElsewhereMessage groups sessions by the label
 * that computer gives their host. failureMessage keeps the failure's own text and adds advice only
 * for a lock wait timeout.
 */
#include "user_side/registry_busy_messages.h"

#include "provisioning/client_connection.h"
#include "provisioning/failure.h"
#include "provisioning/registry_sessions.h"

#include <QStringList>

namespace user_side {
namespace {

QString computer(const std::string& host)
{
    // The loopback names share one label, so their sessions are counted as one computer's.
    if (host == "localhost" || host == "127.0.0.1" || host == "::1")
        return QStringLiteral("ez a számítógép");
    if (host.empty())
        return QStringLiteral("ismeretlen számítógép");
    return QString::fromStdString(host);
}

} // namespace

// The phrase is put after "majd" inside a sentence, so it starts in lower case and has no full
// stop.
QString retryText(Retry retry)
{
    return retry == Retry::button ? QStringLiteral("nyomja meg újra a gombot")
                                  : QStringLiteral("futtassa újra a parancsot");
}

QString registryUsedElsewhereMessage(const std::vector<provisioning::RegistrySession>& sessions, Retry retry)
{
    QStringList computers;  // in the order they first appear
    // counts[k] belongs to computers[k], so both must grow together. The hosts "localhost", "pc2"
    // and "::1" give two computers with counts 2 and 1, while the heading says 3 connections.
    QList<int> counts;
    for (const auto& session : sessions) {
        const QString name = computer(session.host);
        const auto known = computers.indexOf(name);
        if (known < 0) {
            computers << name;
            counts << 1;
        } else {
            ++counts[known];
        }
    }
    QStringList lines;
    lines << QStringLiteral("A zelmora adatbázist most a nyilvántartó program (vagy egy másik program) "
                            "használja, %1 kapcsolattal:")
                 .arg(sessions.size());
    for (qsizetype k = 0; k < computers.size(); ++k)
        lines << QStringLiteral("    %1: %2 kapcsolat").arg(computers[k]).arg(counts[k]);
    lines << QString()
          << QStringLiteral("Zárja be a nyilvántartó programot minden számítógépen, majd %1.")
                 .arg(retryText(retry))
          << QStringLiteral("Az adatbázis nem változott.");
    return lines.join(QLatin1Char('\n'));
}

QString otherSetupRunningMessage(Retry retry)
{
    return QStringLiteral(
        "Ez a program ezen vagy egy másik számítógépen is fut, és éppen most dolgozik a szerveren.\n"
        "Várja meg, amíg ott befejeződik, majd %1.\n"
        "Az adatbázis nem változott.").arg(retryText(retry));
}

QString registryTablesHeldMessage(Retry retry)
{
    return QStringLiteral(
        "Egy másik program (például a nyilvántartó program vagy egy lekérdező program, akár egy "
        "másik számítógépen) most használja a zelmora adatbázis tábláit.\n"
        "Zárja be azt minden számítógépen, majd %1.\n"
        "Az adatbázis nem változott.").arg(retryText(retry));
}

QString failureMessage(const std::exception& failure, Retry retry)
{
    QString text = QString::fromStdString(failure.what());
    const auto* databaseFailure = dynamic_cast<const provisioning::Failure*>(&failure);
    // The cast gives null for an exception that is not a database failure, and its text is then
    // returned unchanged.
    if (databaseFailure != nullptr && provisioning::isLockWaitTimeout(*databaseFailure))
        text += QStringLiteral(
            "\nA szerver néhány másodperc várakozás után leállította a műveletet, mert egy másik "
            "program (például a nyilvántartó program, akár egy másik számítógépen) használja az "
            "adatbázist: zárja be azt minden számítógépen, majd %1.").arg(retryText(retry));
    return text;
}

} // namespace user_side
