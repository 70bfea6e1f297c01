/*
 * Turns the arguments after the program's name into one checked Options value, and builds the
 * Hungarian help text. parseArguments walks the list once, offering each argument first to
 * commandNamed, then to the plain switches, then to optionValue, which may also consume the
 * argument after it. A second, different command or an unknown argument is refused during the
 * walk; which switches go with which command is checked only afterwards, so their order on the
 * command line does not matter. Each refusal is a UsageError carrying the text for the user, and
 * nothing here opens the files or folders named.
 */
#include "command_line/options.h"

#include <optional>

namespace command_line {
namespace {

const QString kCopyFolderOption = QStringLiteral("--copy-folder");
const QString kRestoreOption = QStringLiteral("--restore");
const QString kOneCommand = QStringLiteral("Egyszerre csak egy parancs adható meg: --create, "
                                           "--account-only, --remove, --restore vagy --copy.");

// The value of an option given as "--option VALUE" or "--option=VALUE" at arguments[k], with k
// moved past it; none when argument is another one.
std::optional<QString> optionValue(const QString& option, const QStringList& arguments, qsizetype& k,
                                   const QString& missing)
{
    const QString& argument = arguments[k];
    QString value;
    if (argument == option) {
        // k moves on to the value, and the caller's loop then steps past it. With "--restore" as
        // the last of three arguments, k goes from 2 to 3, which equals the size, so the value is
        // missing.
        if (++k == arguments.size())
            throw UsageError(missing);
        // Taken whatever it looks like: after the option, an argument that begins with "-" is its
        // value, not a switch.
        value = arguments[k];
    } else if (argument.startsWith(option + QLatin1Char('='))) {
        // Cuts at the first "=" only: "--restore=a=b" gives "a=b". k stays where it is.
        value = argument.mid(option.size() + 1);
    } else {
        return std::nullopt;
    }
    // Both forms can arrive here empty, as "--restore=" or as an empty quoted argument. An empty
    // copyFolder stands for the standard folder in Options, so an empty value must not pass as a
    // chosen one.
    if (value.isEmpty())
        throw UsageError(missing);
    return value;
}

// Matches whole arguments, and case counts. --restore is not among them because it carries a
// value: parseArguments recognises it through optionValue and sets its command itself.
std::optional<Command> commandNamed(const QString& argument)
{
    if (argument == QLatin1String("--create"))
        return Command::create;
    if (argument == QLatin1String("--account-only"))
        return Command::accountOnly;
    if (argument == QLatin1String("--remove"))
        return Command::removal;
    if (argument == QLatin1String("--copy"))
        return Command::copy;
    if (argument == QLatin1String("--help") || argument == QLatin1String("-h"))
        return Command::help;
    if (argument == QLatin1String("--version"))
        return Command::version;
    return std::nullopt;
}

} // namespace

Options parseArguments(const QStringList& arguments)
{
    Options options;
    // Kept apart from options.command, whose default is help, so that no command at all can be
    // told from a chosen one.
    std::optional<Command> command;
    bool helpOrVersion = false;
    for (qsizetype k = 0; k < arguments.size(); ++k) {
        const QString& argument = arguments[k];
        if (const std::optional<Command> named = commandNamed(argument)) {
            if (*named == Command::help || *named == Command::version) {
                // The first of the two wins: "--version --help" asks for the version. The walk
                // goes on, so an unknown switch after it is still refused.
                if (!helpOrVersion)
                    options.command = *named;
                helpOrVersion = true;
            } else if (command && *command != *named) {
                // The same command given twice passes, two different ones do not. An earlier
                // --restore has set command too, so "--restore FILE --create" ends here.
                throw UsageError(kOneCommand);
            } else {
                command = named;
            }
        } else if (argument == QLatin1String("--yes")) {
            options.yes = true;
        } else if (argument == QLatin1String("--daily")) {
            options.daily = true;
        } else if (argument == QLatin1String("--password-stdin")) {
            options.passwordFromStandardInput = true;
        } else if (const auto folder = optionValue(kCopyFolderOption, arguments, k,
                                                   QStringLiteral("A --copy-folder után a mappa neve következik."))) {
            // Given again, the later folder replaces the earlier one.
            options.copyFolder = *folder;
        } else if (const auto file = optionValue(kRestoreOption, arguments, k,
                                                 QStringLiteral("A --restore után a másolat fájljának neve következik."))) {
            // The other half of the one-command rule: "--create --restore FILE" is caught here,
            // since --restore does not pass through commandNamed.
            if (command && *command != Command::restore)
                throw UsageError(kOneCommand);
            command = Command::restore;
            options.restoreFile = *file;
        } else if (argument.startsWith(QLatin1Char('-'))) {
            // Reached only by what nothing above took, so a plain switch with a value, such as
            // "--yes=1", counts as unknown.
            throw UsageError(QStringLiteral("Ismeretlen kapcsoló: %1").arg(argument));
        } else {
            throw UsageError(QStringLiteral("Fölösleges argumentum: %1").arg(argument));
        }
    }
    // Leaves before the checks below, so "--help --daily" shows the help although --daily
    // otherwise needs --copy. A command given beside it is ignored.
    if (helpOrVersion)
        return options;
    // Reached with an empty list, or with switches alone such as "--yes". Past this check command
    // holds a value, which the checks below rely on when they dereference it.
    if (!command)
        throw UsageError(QStringLiteral("Nincs parancs: adja meg a --create, az --account-only, "
                                        "a --remove, a --restore vagy a --copy kapcsolót."));
    if (*command == Command::removal && options.passwordFromStandardInput)
        throw UsageError(QStringLiteral("A --remove nem kér jelszót: a --password-stdin nem kell hozzá."));
    if (*command == Command::copy && options.passwordFromStandardInput)
        throw UsageError(QStringLiteral("A --copy nem kér jelszót: a --password-stdin nem kell hozzá."));
    if (*command == Command::copy && options.yes)
        throw UsageError(QStringLiteral("A --copy nem töröl semmit: a --yes nem kell hozzá."));
    if (options.daily && *command != Command::copy)
        throw UsageError(QStringLiteral("A --daily csak a --copy mellé adható meg."));
    // optionValue never returns an empty folder, so a non-empty copyFolder means exactly that
    // --copy-folder was given.
    if (options.daily && !options.copyFolder.isEmpty())
        throw UsageError(QStringLiteral("A --copy --daily mappája a napi másolat beállításaiból jön: a "
                                        "--copy-folder nem adható meg mellé."));
    options.command = *command;
    return options;
}

QString helpText(const QString& programName)
{
    // The console program's windowed twin (zelmora-setup-console.exe on Windows: zelmora-setup).
    QString windowedProgram = programName;
    // zelmora-setup-console becomes zelmora-setup. A name without the suffix stays whole, and both
    // placeholders then show the same name.
    if (const QLatin1String console("-console"); windowedProgram.endsWith(console))
        windowedProgram.chop(console.size());
    // Both names go in with one arg() call, which replaces %1 and %2 in a single pass, so a "%2"
    // inside a program name is left alone. A percent sign followed by a digit elsewhere in this
    // text would be taken for a placeholder too. The exit codes repeat enum ExitCode and the
    // switches repeat parseArguments by hand, so a change there needs one here.
    return QStringLiteral(
        "Használat:\n"
        "  %2                 a program ablakai\n"
        "  %1 --create [--yes] [--copy-folder MAPPA] [--password-stdin]\n"
        "  %1 --account-only [--password-stdin]\n"
        "  %1 --remove [--yes] [--copy-folder MAPPA]\n"
        "  %1 --restore FÁJL [--yes] [--copy-folder MAPPA] [--password-stdin]\n"
        "  %1 --copy [--copy-folder MAPPA]\n"
        "  %1 --copy --daily\n"
        "\n"
        "Parancsok (mindig egy):\n"
        "  --create          mint a „Létrehoz” gomb: a zelmora fiók jelszava és jogai, az\n"
        "                    adatbázis, a nyolc tábla és a mintasorok\n"
        "  --account-only    csak a zelmora fiók jelszava és jogai; az adatbázis változatlan marad\n"
        "  --remove          mint az „Adatbásis törlése” gomb: a teljes zelmora adatbázis törlése\n"
        "  --restore FÁJL    a program egy korábbi másolatából visszaállítja a teljes zelmora\n"
        "                    adatbázist, majd beállítja a zelmora fiók jelszavát és jogait; a\n"
        "                    fájlt előbb teljesen ellenőrzi, és ami nem a program másolata, azt\n"
        "                    nem küldi a szerverre\n"
        "  --copy            másolat a teljes zelmora adatbázisról, egyetlen pillanat állapota;\n"
        "                    a szerveren semmit sem változtat, és a nyilvántartó program közben\n"
        "                    is dolgozhat; a fájl helye a szabványos kimenetre kerül\n"
        "  --copy --daily    a napi másolat, ahogy a beállításai (napi-masolat.ini) mondják: a\n"
        "                    napi mappába kerül, a legújabb napi másolatokból annyi marad, amennyit\n"
        "                    a beállítás megtart, a régebbieket a program törli; ha nincs\n"
        "                    zelmora adatbázis, nem készít semmit (0-s kód)\n"
        "  --help            ez a leírás\n"
        "  --version         a program változata\n"
        "\n"
        "Kapcsolók:\n"
        "  --yes             a használatban lévő adatbázis adatai is törölhetők; előtte a program\n"
        "                    mindig másolatot készít a teljes adatbázisról\n"
        "  --copy-folder MAPPA\n"
        "                    a másolat mappája (enélkül ugyanaz, mint az ablakos programé)\n"
        "  --password-stdin  a zelmora fiók jelszava a szabványos bemenet első sora; enélkül a\n"
        "                    ZELMORA_APP_PASSWORD környezeti változóból jön (a parancssorba soha)\n"
        "\n"
        "A szerverre a program úgy jelentkezik be, mint az ablakos változat: a MySQL ügyfelek\n"
        "beállítófájljaiból, vagy ha a szerver ezt elutasítja, a ZELMORA_ADMIN_USER és\n"
        "ZELMORA_ADMIN_PASSWORD változókban megadott adminisztrátorként. Semmit sem kérdez.\n"
        "A lépések a szabványos hibakimenetre, az eredmény és a másolat helye a szabványos\n"
        "kimenetre kerül.\n"
        "\n"
        "Kilépési kódok:\n"
        "   0  kész\n"
        "   1  a szerver vagy a kapcsolat hibát jelzett a művelet közben\n"
        "   2  hibás parancssor\n"
        "   3  a szerver nem érhető el\n"
        "   4  a szerver elutasította a bejelentkezést, vagy a fióknak nincs joga a művelethez\n"
        "   5  nincs jelszó, vagy nem használható\n"
        "   6  az adatbázis használatban van, és nincs --yes\n"
        "   7  más kapcsolatok (például a nyilvántartó program) használják az adatbázist\n"
        "   8  egy másik kapcsolat fogja az adatbázis egy tábláját\n"
        "   9  a program egy másik példánya dolgozik a szerveren\n"
        "  10  a másolat nem készült el\n"
        "  11  a --restore fájlja nem olvasható, vagy nem a program másolata\n"
        "  12  a --copy nem talált zelmora adatbázist a szerveren\n"
        " 130  megszakítva (Ctrl+C), mielőtt bármi változott volna\n"
        "A 2-12. és a 130. kódnál az adatbázis nem változott. Egy már megkezdett változtatást\n"
        "a megszakítás nem vág félbe: a program befejezi, a visszaállítás előtti állapotot pedig\n"
        "visszaállítja, ha a visszaállítás még nem cserélte le az adatbázist.\n")
        .arg(programName, windowedProgram);
}

} // namespace command_line
