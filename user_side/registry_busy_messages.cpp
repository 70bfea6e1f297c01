#include "user_side/registry_busy_messages.h"

#include "provisioning/connection/server_refusals.h"
#include "provisioning/connection/failure.h"
#include "provisioning/registry/registry_sessions.h"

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
    if (databaseFailure == nullptr)
        return text;
    using provisioning::ServerRefusal;
    switch (provisioning::serverRefusal(*databaseFailure)) {
    case ServerRefusal::unreadableStatement:
        return text + QStringLiteral(
            "\nA szerver nem értette az egyik utasítást, mert ez a szerverváltozat nem ismeri az "
            "írásmódját (például egy másik fajta szerveren készült másolatban): ez nem az iroda "
            "hibája, küldje el ezt az üzenetet a program készítőjének.");
    case ServerRefusal::duplicateKey:
        return text + QStringLiteral(
            "\nEgy táblába két sor került volna ugyanazzal a kulccsal (például kétszer ugyanaz az "
            "azonosító, vagy két név, amelyet ez a szerver egyformának tekint), amit a szerver nem "
            "enged: küldje el ezt az üzenetet a program készítőjének.");
    case ServerRefusal::gtidConsistency:
        return text + QStringLiteral(
            "\nA szerveren be van kapcsolva a GTID-konzisztencia ellenőrzése (enforce_gtid_consistency, "
            "a replikációhoz), és az tiltja ezt a lépést: kérje meg a szerver rendszergazdáját, hogy a "
            "művelet idejére kapcsolja ki, majd %1.").arg(retryText(retry));
    case ServerRefusal::tableFull:
        return text + QStringLiteral(
            "\nA tábla megtelt, mert a szerver gépén elfogyott a hely a lemezen (vagy betelt a szerver "
            "beállított tárhelye): szabadítson fel helyet, vagy kérje a rendszergazda segítségét, "
            "majd %1.").arg(retryText(retry));
    case ServerRefusal::lockWaitTimeout:
        return text + QStringLiteral(
            "\nA szerver néhány másodperc várakozás után leállította a műveletet, mert egy másik "
            "program (például a nyilvántartó program, akár egy másik számítógépen) használja az "
            "adatbázist: zárja be azt minden számítógépen, majd %1.").arg(retryText(retry));
    case ServerRefusal::other:
        break;
    }
    return text;
}

} // namespace user_side
