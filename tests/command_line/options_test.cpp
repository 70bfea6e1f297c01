// The command line's reading: which command and options each argument list gives, and which
// lists are refused before anything else happens.
#include "command_line/options.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using command_line::Command;
using command_line::Options;
using command_line::parseArguments;
using command_line::UsageError;

// Each string is read as UTF-8, so accented folder names such as "/srv/mentések ő" reach the
// parser intact. The list holds the arguments only, without the program's name in front.
QStringList argumentsOf(const std::vector<std::string>& arguments)
{
    QStringList list;
    for (const auto& argument : arguments)
        list << QString::fromStdString(argument);
    return list;
}

// One row: an argument list and every option value expected from it. The suite uses `name` as the
// test's name, so it must be unique within the suite and hold only ASCII letters, digits and
// underscores.
struct Accepted {
    std::string name;
    std::vector<std::string> arguments;
    Command command;
    bool yes;
    bool passwordFromStandardInput;
    std::string copyFolder;
    // Last and defaulted, so that a row names it only when it expects true.
    bool daily = false;
};

class AcceptedCommandLine : public testing::TestWithParam<Accepted> {};

// All fields are compared for each row, so a row also proves that options it does not give stay
// false or empty. A UsageError thrown here is not caught and fails the test.
TEST_P(AcceptedCommandLine, GivesItsCommandAndOptions)
{
    const Accepted& line = GetParam();
    const Options options = parseArguments(argumentsOf(line.arguments));
    EXPECT_EQ(options.command, line.command);
    EXPECT_EQ(options.yes, line.yes);
    EXPECT_EQ(options.passwordFromStandardInput, line.passwordFromStandardInput);
    EXPECT_EQ(options.copyFolder.toStdString(), line.copyFolder);
    EXPECT_EQ(options.daily, line.daily);
}

// A word after --copy-folder is its value whatever it looks like: {"--create", "--copy-folder",
// "--yes"} gives the folder "--yes" and leaves `yes` false. Help replaces the command but keeps
// the other options, hence `yes` true in that row.
INSTANTIATE_TEST_SUITE_P(
    Lines, AcceptedCommandLine,
    testing::Values(
        Accepted{"create", {"--create"}, Command::create, false, false, ""},
        Accepted{"accountOnlyFromStandardInput", {"--account-only", "--password-stdin"}, Command::accountOnly, false, true, ""},
        Accepted{"removeWithYes", {"--yes", "--remove"}, Command::removal, true, false, ""},
        Accepted{"copyFolderApart", {"--create", "--copy-folder", "/srv/mentések ő"}, Command::create, false, false, "/srv/mentések ő"},
        Accepted{"copyFolderJoined", {"--copy-folder=C:\\Mentések", "--remove"}, Command::removal, false, false, "C:\\Mentések"},
        Accepted{"copyFolderThatLooksLikeAnOption", {"--create", "--copy-folder", "--yes"}, Command::create, false, false, "--yes"},
        Accepted{"sameCommandTwice", {"--create", "--create"}, Command::create, false, false, ""},
        Accepted{"helpWinsOverTheCommand", {"--create", "--help", "--yes"}, Command::help, true, false, ""},
        Accepted{"version", {"--version"}, Command::version, false, false, ""},
        Accepted{"shortHelp", {"-h"}, Command::help, false, false, ""},
        Accepted{"copy", {"--copy"}, Command::copy, false, false, ""},
        Accepted{"dailyCopy", {"--daily", "--copy"}, Command::copy, false, false, "", true}),
    [](const testing::TestParamInfo<Accepted>& info) { return info.param.name; });

struct Refused {
    std::string name;
    std::vector<std::string> arguments;
    std::string reason;  // part of the Hungarian text
};

class RefusedCommandLine : public testing::TestWithParam<Refused> {};

// FAIL() records the failure and returns, so an accepted list does not reach the handler. An
// exception of another type is not caught here and fails the test too.
TEST_P(RefusedCommandLine, SaysWhyInHungarian)
{
    const Refused& line = GetParam();
    try {
        parseArguments(argumentsOf(line.arguments));
        FAIL() << "accepted";
    } catch (const UsageError& refusal) {
        EXPECT_NE(std::string(refusal.what()).find(line.reason), std::string::npos) << refusal.what();
    }
}

// Some rows also fix which complaint comes first: {"--daily"} alone must be refused for its
// missing command, while {"--create", "--daily"} has a command and gets the rule about --copy.
INSTANTIATE_TEST_SUITE_P(
    Lines, RefusedCommandLine,
    testing::Values(
        Refused{"noCommand", {}, "Nincs parancs"},
        Refused{"onlyOptions", {"--yes", "--password-stdin"}, "Nincs parancs"},
        Refused{"twoCommands", {"--create", "--remove"}, "csak egy parancs"},
        Refused{"unknownOption", {"--create", "--force"}, "Ismeretlen kapcsoló: --force"},
        Refused{"passwordOnTheCommandLine", {"--create", "--password=titok"}, "Ismeretlen kapcsoló"},
        Refused{"strayArgument", {"--create", "titok"}, "Fölösleges argumentum: titok"},
        Refused{"copyFolderWithoutFolder", {"--create", "--copy-folder"}, "mappa neve"},
        Refused{"copyFolderEmpty", {"--create", "--copy-folder="}, "mappa neve"},
        Refused{"removalTakesNoPassword", {"--remove", "--password-stdin"}, "nem kér jelszót"},
        Refused{"dailyWithoutTheCopy", {"--create", "--daily"}, "csak a --copy mellé"},
        Refused{"dailyAlone", {"--daily"}, "Nincs parancs"},
        Refused{"dailyWithACopyFolder", {"--copy", "--daily", "--copy-folder", "/srv/x"}, "beállításaiból"}),
    [](const testing::TestParamInfo<Refused>& info) { return info.param.name; });

// The first line of the help names the program that opens the windows: on Windows the console
// program's twin, on Linux the same command without arguments.
TEST(Help, NamesTheWindowedProgramAndTheCommand)
{
    // The first of each pair goes to helpText(), the second is the windowed program expected in
    // its answer.
    for (const auto& [command, windowed] : {std::pair{"zelmora-setup-console", "zelmora-setup"},
                                            std::pair{"zelmora-setup", "zelmora-setup"}}) {
        // Empty lines are kept by split(), so an index is the line's true position. The size check
        // must stop the test before lines[1] and lines[2] are read.
        const QStringList lines = command_line::helpText(QString::fromLatin1(command)).split(QLatin1Char('\n'));
        ASSERT_GE(lines.size(), 3);
        // simplified() drops the indent and folds runs of spaces, so column alignment may change
        // here; the next check does require its two leading spaces.
        EXPECT_EQ(lines[1].simplified(), QString::fromLatin1(windowed) + QStringLiteral(" a program ablakai"));
        EXPECT_TRUE(lines[2].startsWith(QStringLiteral("  ") + QString::fromLatin1(command) + QStringLiteral(" --create")))
            << lines[2].toStdString();
    }
}

TEST(Help, ListsTheDailyCopy)
{
    const QString help = command_line::helpText(QStringLiteral("zelmora-setup"));
    // The line breaks at both ends make this match a whole line, with nothing after --daily. The
    // next check has none at its end, so the description may go on, but its four spaces must
    // match.
    EXPECT_TRUE(help.contains(QStringLiteral("\n  zelmora-setup --copy --daily\n"))) << help.toStdString();
    EXPECT_TRUE(help.contains(QStringLiteral("\n  --copy --daily    a napi másolat"))) << help.toStdString();
}

} // namespace
