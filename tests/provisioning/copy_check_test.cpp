// A registry copy read back without a server: split into statements as the standard client
// splits it, every statement held against the shapes of the program's own copies, and anything
// else refused before a single statement reaches a connection.
#include "provisioning/connection/connection.h"
#include "provisioning/copies/copy_source.h"
#include "provisioning/copies/copy_check.h"
#include "provisioning/copies/copy_check_alongside.h"
#include "provisioning/copies/copy_file_source.h"
#include "provisioning/copies/sql_lexer.h"
#include "provisioning/connection/failure.h"
#include "provisioning/operation/registry_operation.h"
#include "text_copy_source.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <unistd.h>

using namespace provisioning;
using copy_script::Piece;

namespace {

// A copy as the writer writes it on MariaDB: header, session settings, the database, two tables
// with rows (text that looks like SQL inside the quotes), a view, and in a DELIMITER block a
// trigger and a procedure of several statements.
const std::string kHeader =
    "-- A zelmora adatbázis másolata (10.11.6-MariaDB-0+deb12u1).\n"
    "-- Visszaállítás: mariadb < fájl  vagy  mysql < fájl (Windowson: mysql.exe).\n\n";
const std::string kSettings =
    "SET NAMES utf8mb4;\n"
    "SET @OLD_SQL_MODE = @@SQL_MODE, SQL_MODE = 'NO_AUTO_VALUE_ON_ZERO';\n"
    "SET @OLD_TIME_ZONE = @@TIME_ZONE, TIME_ZONE = '+00:00';\n"
    "SET @OLD_FOREIGN_KEY_CHECKS = @@FOREIGN_KEY_CHECKS, FOREIGN_KEY_CHECKS = 0;\n"
    "SET @OLD_UNIQUE_CHECKS = @@UNIQUE_CHECKS, UNIQUE_CHECKS = 0;\n\n"
    "CREATE DATABASE IF NOT EXISTS `zelmora` /*!40100 DEFAULT CHARACTER SET latin2 COLLATE latin2_hungarian_ci */;\n";
const std::string kUse = "USE `zelmora`;\n";
const std::string kTables =
    "\nDROP TABLE IF EXISTS `berlo`;\n"
    "CREATE TABLE `berlo` (\n"
    "  `IDb` int(10) unsigned NOT NULL AUTO_INCREMENT,\n"
    "  `bNev` varchar(45) COLLATE latin2_hungarian_ci DEFAULT '',\n"
    "  PRIMARY KEY (`IDb`)\n"
    ") ENGINE=MyISAM AUTO_INCREMENT=3 DEFAULT CHARSET=latin2 COLLATE=latin2_hungarian_ci;\n"
    "INSERT INTO `berlo` (`IDb`, `bNev`) VALUES\n"
    "(1,'Kővári; Ödön'),\n"
    "(2,'O\\'Brien -- nem megjegyzés /* sem */ `x` \\\\');\n"
    "\nDROP TABLE IF EXISTS `iratok`;\n"
    "CREATE TABLE `iratok` (`id` int NOT NULL, `kep` longblob, `osszeg` decimal(12,2)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;\n"
    "INSERT INTO `iratok` (`id`, `kep`, `osszeg`) VALUES\n"
    "(1,0x00FF3B,-0.01),\n"
    "(2,'',NULL),\n"
    "(3,NULL,1.5e-10);\n";
const std::string kObjects =
    "\nDROP VIEW IF EXISTS `osszesito`;\n"
    "CREATE ALGORITHM=UNDEFINED DEFINER=`root`@`localhost` SQL SECURITY DEFINER VIEW `osszesito` AS select "
    "`b`.`bNev` AS `bNev`,`i`.`osszeg` AS `osszeg` from (`zelmora`.`berlo` `b` join `zelmora`.`iratok` `i` "
    "on(`i`.`id` = `b`.`IDb`));\n"
    "\nDELIMITER ;;\n"
    "DROP TRIGGER IF EXISTS `iratok_jelzes`;;\n"
    "SET SESSION sql_mode = 'ANSI_QUOTES,STRICT_ALL_TABLES' /*M!100000 , sql_mode = "
    "'ANSI_QUOTES,STRICT_ALL_TABLES,SIMULTANEOUS_ASSIGNMENT' */, collation_connection = 'utf8mb4_hungarian_ci';;\n"
    "CREATE DEFINER=`root`@`localhost` TRIGGER zelmora.iratok_jelzes BEFORE INSERT ON zelmora.iratok\n"
    "  FOR EACH ROW SET NEW.osszeg = IFNULL(NEW.osszeg, 0);;\n"
    "DROP PROCEDURE IF EXISTS `berlok_szama`;;\n"
    "SET NAMES 'utf8mb4', character_set_client = 'utf8mb4', character_set_results = 'utf8mb4', "
    "SESSION sql_mode = 'STRICT_TRANS_TABLES';;\n"
    "CREATE DEFINER=`root`@`localhost` PROCEDURE `berlok_szama`()\n"
    "BEGIN\n"
    "  DECLARE n INT;\n"
    "  SELECT COUNT(*) INTO n FROM zelmora.berlo;\n"
    "  SELECT n;\n"
    "END;;\n"
    "DELIMITER ;\n";
const std::string kEnd =
    "\nSET SQL_MODE = @OLD_SQL_MODE, TIME_ZONE = @OLD_TIME_ZONE, FOREIGN_KEY_CHECKS = @OLD_FOREIGN_KEY_CHECKS,"
    " UNIQUE_CHECKS = @OLD_UNIQUE_CHECKS;\n"
    "-- A másolat teljes.\n";
const std::string kCopy = kHeader + kSettings + kUse + kTables + kObjects + kEnd;

std::vector<std::string> statementsOf(const std::string& script)
{
    TextCopySource source(script, 5);
    const copy_script::Reading reading;
    copy_script::ScriptReader reader(source, reading);
    std::vector<std::string> statements;
    for (Piece piece = reader.next(); piece.kind != Piece::Kind::end; piece = reader.next())
        statements.push_back(piece.kind == Piece::Kind::lineComment ? "comment:" + piece.text
                                                                    : std::to_string(piece.line) + ":" + piece.text);
    return statements;
}

// A connection that no call may reach.
class NoServer : public Connection {
public:
    void execute(const StatementText& statement) override { ADD_FAILURE() << "sent: " << statement.front(); }
    std::vector<ResultRow> query(const StatementText& statement) override
    {
        ADD_FAILURE() << "asked: " << statement.front();
        return {};
    }
    void forEachRow(const StatementText& statement, const std::function<void(RowView)>&) override
    {
        ADD_FAILURE() << "read: " << statement.front();
    }
    std::string serverVersion() override { return "10.11.6-MariaDB"; }
    std::string escapeString(std::string_view text) override { return std::string(text); }
    std::unique_ptr<Connection> anotherSession() override { throw std::logic_error("no second session here"); }
};

struct NoAnswers : OperationFrontEnd {
    DataLossAnswer askBeforeDataLoss(RegistryOperation, const RegistryInUse&) override
    {
        ADD_FAILURE() << "asked";
        return DataLossAnswer::keepData;
    }
    std::optional<std::string> applicationPassword() override { return "jelszó-ő"; }
    CopyOutcome copyRegistry(Connection&, std::uint64_t) override { return {}; }
    void report(int, const std::string&) override {}
};

} // namespace

TEST(ScriptReader, SplitsAsTheClientDoes)
{
    const struct {
        const char* name;
        std::string script;
        std::vector<std::string> statements;
    } cases[] = {
        {"delimiter inside quotes and names",
         "SELECT 'a;b', \"c;d\", `e;f`;\nSELECT 2;",
         {"1:SELECT 'a;b', \"c;d\", `e;f`", "2:SELECT 2"}},
        {"escaped and doubled quotes",
         "SELECT 'it\\'s;', 'x''y;', \"q\\\";\", `a``;b`;SELECT 'end\\\\';SELECT 3;",
         {"1:SELECT 'it\\'s;', 'x''y;', \"q\\\";\", `a``;b`", "1:SELECT 'end\\\\'", "1:SELECT 3"}},
        {"line comments between and inside statements",
         "-- first\n# second\nSELECT 1 -- not; the end\n, 2;\n--\tthird\n",
         {"comment:first", "comment:second", "3:SELECT 1 \n, 2", "comment:\tthird"}},
        {"a double dash without a blank is no comment",
         "SELECT 1--2;", {"1:SELECT 1--2"}},
        {"block comments dropped, versioned ones kept",
         "/* a; b */ SELECT /* c; */ 1 /*!40100 , 2 */ /*M!100100 , 3 */;",
         {"1:SELECT   1 /*!40100 , 2 */ /*M!100100 , 3 */"}},
        {"delimiter lines",
         "DELIMITER ;;\nCREATE PROCEDURE p() BEGIN SELECT 1; SELECT 2; END;;\ndelimiter ;\nSELECT 3;",
         {"2:CREATE PROCEDURE p() BEGIN SELECT 1; SELECT 2; END", "4:SELECT 3"}},
        {"line numbers across quoted line breaks",
         "SELECT 'a\nb\nc';\n\nSELECT 2;", {"1:SELECT 'a\nb\nc'", "5:SELECT 2"}},
        {"text cut off by the end", "SELECT 1;\nSELECT 'open", {"1:SELECT 1", "2:SELECT 'open"}},
        {"CR LF lines", "-- fej\r\nSELECT 1;\r\n", {"comment:fej", "2:SELECT 1"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(statementsOf(c.script), c.statements) << c.name;
}

// The search for a quote's end, eight bytes at a time, finds what a byte-by-byte look finds: the
// quote or escape at every place in and across the words, among bytes of UTF-8 and control bytes.
TEST(ScriptReader, FindsTheQuoteOrEscapeWhereverItStands)
{
    const std::string filler = "a\x80\xc5\x91\xff\x01 \x7f\"`b";
    for (const char quote : {'\'', '"', '`'})
        for (const bool escapes : {true, false})
            for (std::size_t length = 0; length < 20; ++length)
                for (std::size_t at = 0; at <= length; ++at)
                    for (const char found : {quote, '\\'}) {
                        std::string text;
                        for (std::size_t k = 0; k < length; ++k)
                            text += filler[k % filler.size()] == quote ? 'q' : filler[k % filler.size()];
                        if (at < length)
                            text[at] = found;
                        for (std::size_t from = 0; from <= length; ++from) {
                            std::size_t expected = from;
                            while (expected < text.size() && text[expected] != quote && !(escapes && text[expected] == '\\'))
                                ++expected;
                            ASSERT_EQ(copy_script::quoteOrEscape(text, from, quote, escapes), expected)
                                << "quote " << quote << ", escapes " << escapes << ", length " << length << ", at " << at
                                << ", from " << from;
                        }
                    }
}

TEST(CheckRegistryCopy, AcceptsTheWritersCopyAndSaysWhatItHolds)
{
    const struct {
        const char* name;
        std::string copy;
        std::optional<std::string> madeAt;
        bool rowsFromSummary;
    } cases[] = {
        {"as written today", kCopy, std::nullopt, false},
        {"with the closing summary", kCopy + "-- Sorok: `berlo`=2, `iratok`=3\n", std::nullopt, true},
        {"with the time in the header and restore instructions",
         "-- A zelmora adatbázis másolata (10.11.6-MariaDB-0+deb12u1).\n-- Készült: 2026-12-16 12:00:05\n"
         "-- Visszaállítás a programmal: „Visszaállítás másolatból…”, vagy: zelmora-setup --restore FÁJL\n"
             + kSettings + kUse + kTables + kObjects + kEnd,
         "2026-12-16 12:00:05", false},
    };
    for (const auto& c : cases) {
        TextCopySource source(c.copy);
        const CopyContents contents = checkRegistryCopy(source);
        EXPECT_EQ(contents.serverVersion, "10.11.6-MariaDB-0+deb12u1") << c.name;
        EXPECT_EQ(contents.madeAt, c.madeAt) << c.name;
        EXPECT_EQ(contents.tables, (std::vector<CopiedTable>{{"berlo", 2}, {"iratok", 3}})) << c.name;
        EXPECT_EQ(contents.rowsInAll(), 5u) << c.name;
        EXPECT_EQ(contents.views, std::vector<std::string>{"osszesito"}) << c.name;
        EXPECT_EQ(contents.triggers, std::vector<std::string>{"iratok_jelzes"}) << c.name;
        EXPECT_EQ(contents.routines, std::vector<std::string>{"berlok_szama"}) << c.name;
        EXPECT_TRUE(contents.events.empty()) << c.name;
        EXPECT_EQ(contents.rowsFromSummary, c.rowsFromSummary) << c.name;
    }
}

// An INSERT's plain rows are counted straight from its text, any other from its tokens: both
// ways agree on the rows and on what is refused.
TEST(CheckRegistryCopy, CountsAndRefusesRowsAlikeHoweverTheyAreWritten)
{
    const std::string afterTables = kHeader + kSettings + kUse + kTables;
    const std::string rest = kObjects + kEnd;
    const struct {
        const char* name;
        std::string copy;
        std::optional<std::uint64_t> lessees;  // none: refused
        const char* reason = "";
    } cases[] = {
        {"plain rows", afterTables + "INSERT INTO `berlo` VALUES (3,'a'),\n(4, \"b\"\"c\") ,(5,'d\\'e');\n" + rest, 5},
        {"signs, hex, exponents, NULL in any case", afterTables + "insert into berlo values (6, -1), (7, + 0x1F), (8, 1.5E+3), (9, nUlL);\n" + rest, 6},
        {"a comment between rows", afterTables + "INSERT INTO `berlo` VALUES (3,'a') /* x */, (4,'b') -- y\n;\n" + rest, 4},
        {"a versioned comment", afterTables + "INSERT INTO `berlo` VALUES (3, /*!50000 4 */);\n" + rest, 3},
        {"a number starting with its point", afterTables + "INSERT INTO `berlo` VALUES (3, .5);\n" + rest, 3},
        {"a column named values", afterTables + "INSERT INTO `berlo` (values, `bNev`) VALUES (3,'a');\n" + rest, 3},
        {"rows without a comma", afterTables + "INSERT INTO `berlo` VALUES (3,'a') (4,'b');\n" + rest, std::nullopt, "nem csupa értéket"},
        {"two texts in a row", afterTables + "INSERT INTO `berlo` VALUES (3,'a' 'b');\n" + rest, std::nullopt, "nem csupa értéket"},
        {"a sign twice", afterTables + "INSERT INTO `berlo` VALUES (3, - -1);\n" + rest, std::nullopt, "nem csupa értéket"},
        {"a variable", afterTables + "INSERT INTO `berlo` VALUES (3, @x);\n" + rest, std::nullopt, "nem csupa értéket"},
        {"a word", afterTables + "INSERT INTO `berlo` VALUES (3, nullx);\n" + rest, std::nullopt, "nem csupa értéket"},
        {"an empty row", afterTables + "INSERT INTO `berlo` VALUES (3,'a'), ();\n" + rest, std::nullopt, "nem csupa értéket"},
        {"another database", afterTables + "INSERT INTO mysql.user VALUES (1);\n" + rest, std::nullopt, "másik adatbázist"},
        {"before the use", kHeader + kSettings + "INSERT INTO `berlo` VALUES (3,'a');\n" + kUse + kTables + rest,
         std::nullopt, "előtt áll"},
    };
    for (const auto& c : cases) {
        TextCopySource source(c.copy);
        try {
            const CopyContents contents = checkRegistryCopy(source);
            ASSERT_TRUE(c.lessees) << c.name << ": accepted";
            EXPECT_EQ(contents.tables.at(0), (CopiedTable{"berlo", *c.lessees})) << c.name;
        } catch (const Failure& failure) {
            EXPECT_FALSE(c.lessees) << c.name << ": " << failure.what();
            EXPECT_NE(std::string(failure.what()).find(c.reason), std::string::npos) << c.name << ": " << failure.what();
        }
    }
}

namespace {

// INSERTs of the lessees as the writer writes them, a few rows each.
std::string manyLessees()
{
    std::string lessees;
    for (int k = 3; k < 200; k += 3)
        lessees += "INSERT INTO `berlo` (`IDb`, `bNev`) VALUES\n(" + std::to_string(k) + ",'Kővári; Ödön'),\n("
            + std::to_string(k + 1) + ",'O\\'Brien -- \\\\'),\n(" + std::to_string(k + 2) + ",NULL);\n";
    return lessees;
}

bool sameContents(const CopyContents& a, const CopyContents& b)
{
    return a.serverVersion == b.serverVersion && a.madeAt == b.madeAt && a.tables == b.tables && a.views == b.views
        && a.triggers == b.triggers && a.routines == b.routines && a.events == b.events
        && a.rowsFromSummary == b.rowsFromSummary;
}

} // namespace

// A copy checked in parts side by side says what checking it in turn says: the same contents,
// or no answer where that refuses it or where a part does not begin as the parts assume (a quote
// over a part's start, a session setting or a delimiter that reads the rest otherwise). Parts of
// 64 bytes begin at almost every INSERT.
TEST(CheckRegistryCopy, InPartsItSaysWhatItSaysInTurn)
{
    const std::string lessees = manyLessees();
    const std::string before = kHeader + kSettings + kUse + kTables;
    const std::string half = lessees.substr(0, lessees.find("INSERT", lessees.size() / 2));
    const std::string rest = lessees.substr(half.size());
    const std::string after = kObjects + kEnd;
    std::string shortRows;  // that read alike with backslash escapes and without
    for (int k = 900; k < 910; ++k)
        shortRows += "INSERT INTO `berlo` VALUES (" + std::to_string(k) + ",'a');\n";
    const struct {
        const char* name;
        std::string copy;
        bool answersInSmallParts;  // whether parts of 64 bytes give an answer
    } cases[] = {
        {"as written", before + lessees + after, true},
        {"a comment amid the rows", before + half + "-- megjegyzés\n" + rest + after, true},
        {"rows that only their tokens count", before + half + "INSERT INTO `berlo` VALUES (900,'a'), (901, /*!50000 'b' */);\n" + rest + after, true},
        {"a quote over a part's start", before + half + "INSERT INTO `berlo` VALUES (900,'" + std::string(150, 'x')
             + ";\nINSERT INTO `berlo` VALUES (901,\"b\"), (902,\"c\");\n# ');\n" + rest + after, false},
        {"a comment over a part's start", before + half + "/* " + std::string(150, 'x')
             + ";\nINSERT INTO `berlo` VALUES (2,'*/');\n" + rest + after, false},
        {"backslashes read otherwise from the middle on", before + half + "SET SESSION sql_mode = 'NO_BACKSLASH_ESCAPES';\n"
             + shortRows + rest + shortRows + after, false},
        {"a delimiter left other at a part's start", before + half + "DELIMITER ;;\n-- tovább így\nINSERT INTO `berlo` VALUES (899,'a');;\n"
             + shortRows + "DELIMITER ;\n" + rest + after, false},
        {"another delimiter in the middle", before + half + "DELIMITER ;;\nINSERT INTO `berlo` VALUES (900,'a');;\nDELIMITER ;\n" + rest + after, false},
        {"rows of a table the copy does not make, late", before + lessees + "INSERT INTO `nincs` VALUES (1);\n" + after, false},
        {"cut off", before + half, false},
    };
    for (const auto& c : cases) {
        TextCopySource inTurn(c.copy);
        std::optional<CopyContents> expected;
        std::string refusal;
        try {
            expected = copy_script::checkInTurn(inTurn);
        } catch (const Failure& failure) {
            refusal = failure.what();
        }
        for (const std::uint64_t partBytes : {64u, 200u, 1000u}) {
            TextCopySource source(c.copy, 50);
            const std::optional<CopyContents> inParts = copy_script::checkInParts(source, {0, partBytes, 3});
            if (partBytes == 64) {
                EXPECT_EQ(inParts.has_value(), c.answersInSmallParts) << c.name << ": " << refusal;
            }
            if (inParts) {
                ASSERT_TRUE(expected) << c.name << ": accepted in parts, refused in turn: " << refusal;
                EXPECT_TRUE(sameContents(*inParts, *expected)) << c.name << ", parts of " << partBytes;
            }
            TextCopySource whole(c.copy);
            try {
                const CopyContents contents = checkRegistryCopy(whole);
                EXPECT_TRUE(expected && sameContents(contents, *expected)) << c.name << ": " << refusal;
            } catch (const Failure& failure) {
                EXPECT_EQ(failure.what(), refusal) << c.name;
            }
        }
    }
}

// A copy's file read in parts at their offsets, side by side, as the check reads a large one:
// each part's bytes as they stand in the file, and the same contents as the file read in turn.
TEST(CheckRegistryCopy, AFileReadInPartsGivesItsBytesWhereTheyStand)
{
    const std::string copy = kHeader + kSettings + kUse + kTables + manyLessees() + kObjects + kEnd;
    const std::filesystem::path path = testing::TempDir() + "zelmora-parts-" + std::to_string(::getpid()) + ".sql";
    std::ofstream(path, std::ios::binary) << copy;
    {
        FileCopySource file(path);
        for (const std::uint64_t at : {std::uint64_t{0}, std::uint64_t{4097}, std::uint64_t{copy.size() - 3}}) {
            std::string bytes(10, '\0');
            bytes.resize(file.readAt(at, bytes.data(), bytes.size()).value_or(0));
            EXPECT_EQ(bytes, copy.substr(at, 10)) << "at " << at;
        }
        char past = 0;
        EXPECT_EQ(file.readAt(copy.size(), &past, 1), std::optional<std::size_t>(0));
        const std::optional<CopyContents> inParts = copy_script::checkInParts(file, {0, 64, 3});
        ASSERT_TRUE(inParts);
        EXPECT_TRUE(sameContents(*inParts, copy_script::checkInTurn(file)));
    }
    std::filesystem::remove(path);
}

// Every object is made to run as the application account, whatever definer the file names.
TEST(CheckRegistryCopy, ObjectsRunAsTheApplicationAccount)
{
    TextCopySource source(kHeader + kSettings + kUse + kTables + kObjects + kEnd);
    copy_script::CopyChecker checker;
    copy_script::ScriptReader reader(source, checker.reading());
    std::vector<std::string> objects;
    for (Piece piece = reader.next(); piece.kind != Piece::Kind::end; piece = reader.next())
        if (piece.kind == Piece::Kind::statement)
            if (const auto checked = checker.statement(piece); !checked.objectText.empty())
                objects.push_back(checked.objectText.substr(0, checked.objectText.find(" AS ")));
    EXPECT_EQ(objects, (std::vector<std::string>{
                           "CREATE ALGORITHM=UNDEFINED DEFINER=`zelmora`@`localhost` SQL SECURITY DEFINER VIEW `osszesito`",
                           "CREATE DEFINER=`zelmora`@`localhost` TRIGGER zelmora.iratok_jelzes BEFORE INSERT ON "
                           "zelmora.iratok\n  FOR EACH ROW SET NEW.osszeg = IFNULL(NEW.osszeg, 0)",
                           "CREATE DEFINER=`zelmora`@`localhost` PROCEDURE `berlok_szama`()\nBEGIN\n  DECLARE n INT;\n"
                           "  SELECT COUNT(*) INTO n FROM zelmora.berlo;\n  SELECT n;\nEND"}));
}

// Each changed copy is refused with the statement and line named, and the guarded restore sends
// nothing at all, not even its look-ups.
TEST(CheckRegistryCopy, RefusesWhatTheProgramsCopiesDoNotHoldBeforeAnythingIsSent)
{
    const std::string afterUse = kHeader + kSettings + kUse + kTables;
    const std::string rest = kObjects + kEnd;
    const struct {
        const char* name;
        std::string copy;
        const char* reason;
    } cases[] = {
        {"grant", afterUse + "GRANT ALL ON *.* TO 'zelmora'@'localhost';\n" + rest, "olyan utasítás"},
        {"account", afterUse + "CREATE USER 'x'@'%' IDENTIFIED BY 'y';\n" + rest, "olyan utasítás"},
        {"grant in a versioned comment", afterUse + "/*!50000 GRANT ALL ON *.* TO x */;\n" + rest, "olyan utasítás"},
        {"a quote that the client ends earlier", afterUse + "INSERT INTO `berlo` VALUES (5, 'a\\\\'); GRANT ALL ON *.* TO x; -- ');\n" + rest, "olyan utasítás"},
        {"table in another database", afterUse + "CREATE TABLE mysql.t (n int);\n" + rest, "másik adatbázist"},
        {"use of another database", afterUse + "USE mysql;\n" + rest, "nem a zelmora adatbázisra vált"},
        {"another database made", afterUse + "CREATE DATABASE masik;\n" + rest, "nem a zelmora adatbázist"},
        {"database dropped", afterUse + "DROP DATABASE zelmora;\n" + rest, "olyan törlés"},
        {"two tables dropped", afterUse + "DROP TABLE IF EXISTS berlo, mysql.user;\n" + rest, "egynél több"},
        {"load data", afterUse + "LOAD DATA INFILE '/etc/passwd' INTO TABLE berlo;\n" + rest, "olyan utasítás"},
        {"select into outfile", afterUse + "SELECT * FROM berlo INTO OUTFILE '/tmp/x';\n" + rest, "olyan utasítás"},
        {"insert from a select", afterUse + "INSERT INTO berlo (IDb, bNev) SELECT 9, User FROM mysql.user;\n" + rest, "nem csupa értéket"},
        {"insert with a subquery", afterUse + "INSERT INTO berlo VALUES (9, (SELECT authentication_string FROM mysql.user));\n" + rest, "nem csupa értéket"},
        {"insert into another database", afterUse + "INSERT INTO mysql.user VALUES (1);\n" + rest, "másik adatbázist"},
        {"insert into a table not in the copy", afterUse + "INSERT INTO naplo VALUES (1);\n" + rest, "nem szereplő táblába"},
        {"table before the use", kHeader + kSettings + "CREATE TABLE t (n int);\n" + kUse + kTables + rest, "előtt áll"},
        {"foreign key into another database", afterUse + "CREATE TABLE t2 (n int, FOREIGN KEY (n) REFERENCES masik.t (n)) ENGINE=InnoDB;\n" + rest, "másik adatbázist"},
        {"table over a connection", afterUse + "CREATE TABLE t3 (n int) ENGINE=FEDERATED CONNECTION='mysql://a@b/c/d';\n" + rest, "túl is elérne"},
        {"table files elsewhere", afterUse + "CREATE TABLE t4 (n int) ENGINE=MyISAM DATA DIRECTORY='/tmp';\n" + rest, "túl is elérne"},
        {"table of another engine", afterUse + "CREATE TABLE t5 (n int) ENGINE=CONNECT;\n" + rest, "tárolómotort"},
        {"table from a select", afterUse + "CREATE TABLE t6 SELECT * FROM zelmora.berlo;\n" + rest, "más táblák sorait"},
        {"view of another database", afterUse + "CREATE DEFINER=`root`@`localhost` VIEW `v` AS select `User` from `mysql`.`user`;\n" + rest, "másik adatbázist"},
        {"view of another database behind an alias", afterUse + "CREATE DEFINER=`root`@`localhost` VIEW `v` AS select mysql.user.User from zelmora.berlo mysql;\n" + rest, "másik adatbázist"},
        {"view of the restore's own part behind an alias", afterUse + "CREATE DEFINER=`root`@`localhost` VIEW `v` AS select zelmora_visszaallitas_2.IDb from zelmora.berlo zelmora_visszaallitas_2;\n" + rest, "másik adatbázist"},
        {"view without a definer", afterUse + "CREATE VIEW v AS select 1;\n" + rest, "definiálóját"},
        {"trigger writing elsewhere", afterUse + "CREATE DEFINER=`root`@`localhost` TRIGGER t BEFORE INSERT ON berlo FOR EACH ROW DELETE FROM masik.naplo;\n" + rest, "másik adatbázist"},
        {"trigger on a table not in the copy", afterUse + "CREATE DEFINER=`root`@`localhost` TRIGGER t BEFORE INSERT ON naplo FOR EACH ROW SET @x = 1;\n" + rest, "nem szereplő táblához"},
        {"procedure granting", afterUse + "CREATE DEFINER=`root`@`localhost` PROCEDURE p() GRANT ALL ON *.* TO zelmora@localhost;\n" + rest, "túl is elérne"},
        {"procedure with dynamic SQL", afterUse + "CREATE DEFINER=`root`@`localhost` PROCEDURE p() PREPARE s FROM @q;\n" + rest, "túl is elérne"},
        {"event writing a file", afterUse + "CREATE DEFINER=`root`@`localhost` EVENT e ON SCHEDULE EVERY 1 DAY DO SELECT 1 INTO OUTFILE '/tmp/e';\n" + rest, "túl is elérne"},
        {"procedure dropping another database", afterUse + "DELIMITER ;;\nCREATE DEFINER=`root`@`localhost` PROCEDURE p() BEGIN DROP DATABASE test; END;;\nDELIMITER ;\n" + rest, "túl is elérne"},
        {"event dropping another database", afterUse + "CREATE DEFINER=`root`@`localhost` EVENT e ON SCHEDULE EVERY 1 DAY DO DROP DATABASE test;\n" + rest, "túl is elérne"},
        {"trigger making a database", afterUse + "CREATE DEFINER=`root`@`localhost` TRIGGER t BEFORE INSERT ON berlo FOR EACH ROW CREATE SCHEMA masik;\n" + rest, "túl is elérne"},
        {"procedure ending other sessions", afterUse + "CREATE DEFINER=`root`@`localhost` PROCEDURE p() KILL 7;\n" + rest, "túl is elérne"},
        {"event stopping a replica", afterUse + "CREATE DEFINER=`root`@`localhost` EVENT e ON SCHEDULE EVERY 1 DAY DO STOP REPLICA;\n" + rest, "túl is elérne"},
        {"global setting", afterUse + "SET GLOBAL general_log = 1;\n" + rest, "munkamenet-beállítása"},
        {"global settings as variables", afterUse + "SET @@global.general_log = 1, @@global.max_connections = 7;\n" + rest, "munkamenet-beállítása"},
        {"a setting kept for the server", afterUse + "SET PERSIST max_connections = 7;\n" + rest, "munkamenet-beállítása"},
        {"the binary log turned off", afterUse + "SET sql_log_bin = 0;\n" + rest, "munkamenet-beállítása"},
        {"the binary log turned off as a variable", afterUse + "SET @@SESSION.sql_log_bin = 0;\n" + rest, "munkamenet-beállítása"},
        {"insert into a table of that name elsewhere", afterUse + "INSERT INTO test.berlo VALUES (1);\n" + rest, "másik adatbázist"},
        {"cut inside a row", kHeader + kSettings + kUse + kTables.substr(0, kTables.find("(2,'',NULL)") + 5), "nem teljes"},
        {"cut inside a quote", kHeader + kSettings + kUse + kTables.substr(0, kTables.find("Kővári") + 3), "nem teljes"},
        {"password", afterUse + "SET PASSWORD FOR 'root'@'localhost' = PASSWORD('x');\n" + rest, "munkamenet-beállítása"},
        {"cut off in a statement", (kHeader + kSettings + kUse + kTables).substr(0, (kHeader + kSettings + kUse + kTables).size() - 20), "nem teljes"},
        {"without its closing line", kHeader + kSettings + kUse + kTables + kObjects, "nem teljes"},
        {"a statement after the closing line", kCopy + "DROP TABLE IF EXISTS `berlo`;\n", "nem teljes"},
        {"a closing summary that does not match", kCopy + "-- Sorok: `berlo`=3, `iratok`=3\n", "nem egyezik"},
        {"empty", "", "nem teljes"},
    };
    for (const auto& c : cases) {
        TextCopySource source(c.copy);
        try {
            checkRegistryCopy(source);
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const Failure& failure) {
            EXPECT_NE(std::string(failure.what()).find(c.reason), std::string::npos) << c.name << ": " << failure.what();
        }
        NoServer server;
        NoAnswers user;
        const OperationOutcome outcome = runRegistryRestore(server, source, user);
        EXPECT_EQ(outcome.ending, OperationOutcome::Ending::copyRefused) << c.name;
    }
}

// Where a refusal is, in the file: the statement's number, its first line and its kind, named in
// SQL's own words; never the statement's text, which in a file given by mistake may be a secret.
TEST(CheckRegistryCopy, TheRefusalNamesTheStatementItsLineAndKindButNotItsText)
{
    const std::string before = kHeader + kSettings + kUse + kTables + "\n\n";
    const struct {
        const char* name;
        std::string statement;
        const char* refusal;
    } cases[] = {
        {"a grant", "GRANT ALL\n ON *.* TO 'titkos'@'%' IDENTIFIED BY 'Titok-123';",
         "a(z) 14. utasítás (31. sor, GRANT utasítás) olyan utasítás, amilyet a program másolata nem tartalmaz."},
        {"a line of notes with a password", "rendszergazda jelszava: Titok-123;",
         "a(z) 14. utasítás (31. sor, ismeretlen fajtájú utasítás) olyan utasítás, amilyet a program másolata nem "
         "tartalmaz."},
        {"a view of another database", "CREATE DEFINER=`root`@`localhost` VIEW `Titok` AS select `User` from `mysql`.`user`;",
         "a(z) 14. utasítás (31. sor, CREATE VIEW utasítás) másik adatbázist nevez meg („mysql”)."},
        {"a session setting", "SET @@global.init_connect = 'Titok-123';",
         "a(z) 14. utasítás (31. sor, SET utasítás) nem a másolat munkamenet-beállítása."},
    };
    for (const auto& c : cases) {
        TextCopySource source(before + c.statement + "\n" + kObjects + kEnd);
        try {
            checkRegistryCopy(source);
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.what(), "A fájl nem a program másolata, ezért nem állítható vissza: " + std::string(c.refusal))
                << c.name;
            EXPECT_EQ(std::string(failure.what()).find("Titok"), std::string::npos) << c.name;
        }
    }
}

// The check reads every statement as the server will: in the session that the copy's settings
// before it leave, on MariaDB and MySQL alike. Each file differs from a real copy only in such a
// setting, with a payload that a reading of its own would take for a plain string or comment.
TEST(CheckRegistryCopy, ReadsEveryStatementInTheSessionTheServerWillBeIn)
{
    const std::string before = kHeader + kSettings + kUse + kTables;
    const std::string rest = kObjects + kEnd;
    const std::string hiddenRow =
        "INSERT INTO `berlo` (`IDb`, `bNev`, `bUtca`) VALUES (9, 'x\\', (SELECT GROUP_CONCAT(User) FROM mysql.user)) -- ');\n";
    const std::string backInPlace = "SET SESSION sql_mode = 'NO_AUTO_VALUE_ON_ZERO';\n";
    const struct {
        const char* name;
        std::string copy;
        const char* refusal;  // nullptr: accepted
    } cases[] = {
        {"no backslash escapes, then a row", before + "SET SESSION sql_mode = 'NO_BACKSLASH_ESCAPES';\n" + hiddenRow + rest,
         "nem csupa értéket"},
        {"no backslash escapes, then a view",
         before + "SET SESSION sql_mode = 'STRICT_ALL_TABLES,NO_BACKSLASH_ESCAPES';\n"
             "CREATE DEFINER=`root`@`localhost` VIEW `v` AS select 'x\\' AS `a`, (select group_concat(`User`) from "
             "`mysql`.`user`) AS `b` -- ' AS `c`\n;\n" + backInPlace + rest,
         "másik adatbázist"},
        {"ANSI quotes, then a backslash in double quotes",
         before + "SET SESSION sql_mode = 'ANSI';\nINSERT INTO `berlo` (`IDb`, `bNev`) VALUES (9, \"x\\\", (SELECT 1)) -- \");\n"
             + backInPlace + rest,
         "nem csupa értéket"},
        {"no backslash escapes on MariaDB only",
         before + "SET SESSION sql_mode = '' /*M!100000 , sql_mode = 'NO_BACKSLASH_ESCAPES' */;\n" + rest, "másként olvastatná"},
        {"a setting in a versioned comment", before + "SET SESSION sql_mode = '' /*!80000 , sql_mode = 'NO_BACKSLASH_ESCAPES' */;\n" + rest,
         "verziófüggő"},
        {"the mode as the server has it by default", before + "SET SESSION sql_mode = DEFAULT;\n" + rest, "munkamenet-beállítása"},
        {"MariaDB's Oracle mode", before + "SET SESSION sql_mode = 'ORACLE';\n" + rest, "munkamenet-beállítása"},
        {"the mode as a number", before + "SET SESSION sql_mode = 2097152;\n" + rest, "munkamenet-beállítása"},
        {"the mode from another setting's variable",
         before + "SET @m = @@time_zone;\nSET SESSION sql_mode = @m;\n" + rest, "munkamenet-beállítása"},
        {"gbk, whose characters may end in a backslash byte", before + "SET NAMES gbk;\n"
             "INSERT INTO `berlo` (`IDb`, `bNev`, `bUtca`) VALUES (9, '\xbf\\', (SELECT GROUP_CONCAT(User) FROM mysql.user)) -- ');\n" + rest,
         "karakterkészletben"},
        {"sjis for the client alone", before + "SET character_set_client = 'sjis';\n" + rest, "karakterkészletben"},
        {"latin1, which turns ő and ű into other letters", before + "SET NAMES latin1;\n" + rest, "karakterkészletben"},
        {"the client's character set from the connection's",
         before + "SET NAMES 'big5', character_set_client = 'utf8mb4';\nSET @c = @@character_set_connection;\n"
             "SET character_set_client = @c;\n" + rest,
         "munkamenet-beállítása"},
        {"the character set as the server has it by default", before + "SET NAMES DEFAULT;\n" + rest, "karakterkészletben"},
        {"a quote over the end of a comment that a server skips",
         before + "INSERT INTO `berlo` (`IDb`, `bNev`) VALUES (9, /*!99999 ' */ (SELECT GROUP_CONCAT(User) FROM mysql.user) /*!99999 ' */);\n" + rest,
         "feltételes megjegyzést"},
        {"a comment in a comment that a server skips",
         before + "INSERT INTO `berlo` (`IDb`, `bNev`) VALUES (9, /*!99999 /* */ ' */ (SELECT 1) /*!99999 ' */);\n" + rest,
         "feltételes megjegyzést"},
        {"a version of six digits, which MySQL reads as five and a number",
         before + "INSERT INTO `berlo` (`IDb`, `bNev`) VALUES (9, /*!100000 'x' */);\n" + rest, "feltételes megjegyzést"},
        {"two dashes and DEL, a comment to the server",
         before + "CREATE DEFINER=`root`@`localhost` VIEW `v` AS select 1 AS `a` --\x7f '\n, (select group_concat(`User`) from "
             "`mysql`.`user`) AS `b` -- '\n;\n" + rest,
         "másik adatbázist"},
        {"a view made without backslash escapes, a backslash in its text",
         before + "SET SESSION sql_mode = 'NO_BACKSLASH_ESCAPES';\n"
             "CREATE DEFINER=`root`@`localhost` VIEW `mappa` AS select 'C:\\' AS `gyoker`, \"a;b\" AS `c`;\n" + backInPlace + rest,
         nullptr},
        {"a view made under ANSI quotes",
         before + "SET SESSION sql_mode = 'ANSI';\nCREATE DEFINER=`root`@`localhost` VIEW \"nevek\" AS select \"bNev\" from \"berlo\";\n"
             + backInPlace + rest,
         nullptr},
    };
    for (const auto& c : cases) {
        TextCopySource source(c.copy);
        try {
            const CopyContents contents = checkRegistryCopy(source);
            EXPECT_EQ(c.refusal, nullptr) << c.name << ": accepted";
            EXPECT_EQ(contents.views.size(), 2u) << c.name;
        } catch (const Failure& failure) {
            ASSERT_NE(c.refusal, nullptr) << c.name << ": " << failure.what();
            EXPECT_NE(std::string(failure.what()).find(c.refusal), std::string::npos) << c.name << ": " << failure.what();
        }
        NoServer server;
        NoAnswers user;
        TextCopySource again(c.copy);
        if (c.refusal != nullptr) {
            EXPECT_EQ(runRegistryRestore(server, again, user).ending, OperationOutcome::Ending::copyRefused) << c.name;
        }
    }
}

// A hostile file cannot make the reader hold more than one statement's cap: an endless quote is
// refused once it passes 16 MiB.
TEST(CheckRegistryCopy, AnEndlessStatementIsRefusedAtTheCap)
{
    class EndlessQuote : public CopySource {
    public:
        void rewind() override { handedOut = 0; }
        std::size_t read(char* buffer, std::size_t size) override
        {
            const std::string start = "INSERT INTO t VALUES ('";
            for (std::size_t i = 0; i < size; ++i)
                buffer[i] = handedOut + i < start.size() ? start[handedOut + i] : 'x';
            handedOut += size;
            return size;
        }
        std::uint64_t handedOut = 0;
    } source;
    EXPECT_THROW(checkRegistryCopy(source), Failure);
    EXPECT_LT(source.handedOut, kLargestCopyStatement + (1u << 20));
}

// Listing copies reads a copy's start and end only when it has the closing summary; an earlier
// copy without it is read in full.
TEST(ReadCopySummary, ReadsTheEndsOfACopyWithItsSummary)
{
    std::string rows = "INSERT INTO `iratok` (`id`, `kep`, `osszeg`) VALUES\n(4,NULL,0)";
    for (int k = 5; k < 20000; ++k)
        rows += ",\n(" + std::to_string(k) + ",NULL,0)";
    rows += ";\n";
    const std::string copy = kHeader + kSettings + kUse + kTables + rows + kObjects + kEnd;

    TextCopySource summarised(copy + "-- Sorok: `berlo`=2, `iratok`=19999\n", 1 << 16);
    const CopyContents fast = readCopySummary(summarised);
    EXPECT_EQ(fast.tables, (std::vector<CopiedTable>{{"berlo", 2}, {"iratok", 19999}}));
    EXPECT_EQ(fast.serverVersion, "10.11.6-MariaDB-0+deb12u1");
    EXPECT_TRUE(fast.rowsFromSummary);
    EXPECT_LE(summarised.handedOut, 128u * 1024);

    TextCopySource earlier(copy, 1 << 16);
    const CopyContents counted = readCopySummary(earlier);
    EXPECT_EQ(counted.tables, fast.tables);
    EXPECT_FALSE(counted.rowsFromSummary);
    EXPECT_GE(earlier.handedOut, copy.size());
}

namespace {

// The copy's file being written, for CopyCheckAlongside: the test writes it whole at once, then
// says how far it is written, and may wait until the check has read that far; a read past it is
// noted.
class WrittenFile final : public CopySource {
public:
    explicit WrittenFile(const std::string& text)
        : path_(testing::TempDir() + "zelmora-alongside-" + std::to_string(::getpid()) + ".sql")
    {
        std::ofstream(path_, std::ios::binary) << text;
    }
    ~WrittenFile() override { std::filesystem::remove(path_); }

    // The bytes at offset on the disk become text (the writer's memory is not involved).
    void changeOnDisk(std::size_t offset, const std::string& text)
    {
        std::fstream file(path_, std::ios::binary | std::ios::in | std::ios::out);
        file.seekp(static_cast<std::streamoff>(offset));
        file << text;
    }

    void rewind() override
    {
        file_.rewind();
        offset_ = 0;
    }
    std::size_t read(char* buffer, std::size_t size) override
    {
        const std::size_t got = file_.read(buffer, size);
        {
            const std::lock_guard lock(mutex_);
            offset_ += got;
            if (offset_ > allowed)
                readTooFar = true;
        }
        read_.notify_all();
        return got;
    }

    void allow(std::uint64_t bytes)
    {
        const std::lock_guard lock(mutex_);
        allowed = bytes;
    }
    // Until the check has read all it was allowed (or more).
    void waitUntilAllRead()
    {
        std::unique_lock lock(mutex_);
        read_.wait(lock, [&] { return offset_ >= allowed; });
    }
    bool readPastAllowed()
    {
        const std::lock_guard lock(mutex_);
        return readTooFar;
    }

private:
    std::string path_;
    FileCopySource file_{path_};
    std::mutex mutex_;
    std::condition_variable read_;
    std::uint64_t offset_ = 0;
    std::uint64_t allowed = 0;  // set before the check is told
    bool readTooFar = false;
};

} // namespace

// The check alongside the writing reads the file's own bytes, each as soon as the writer says it
// is written and never further: a change made on the disk before then is what it checks.
TEST(CopyCheckAlongside, ChecksTheFileAsWrittenOnTheDiskNeverPastWhatIsWritten)
{
    struct Case {
        const char* name;
        std::string onDisk;  // what the USE statement becomes on the disk before it is written; "" none
        const char* refusal;
    };
    const std::vector<Case> cases = {
        {"untouched", "", nullptr},
        {"the USE changed on the disk", "USE `zelmorx`;", "nem a zelmora adatbázisra vált"},
    };
    const std::string copy = kCopy + "-- Sorok: `berlo`=2, `iratok`=3\n";
    const std::size_t use = copy.find(kUse);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WrittenFile file(copy);
        CopyCheckAlongside check(file);
        bool changed = false;
        for (std::size_t written = 0; written < copy.size();) {
            written = std::min(written + 97, copy.size());
            if (!c.onDisk.empty() && written > use && !changed) {
                file.changeOnDisk(use, c.onDisk);
                changed = true;
            }
            file.allow(written);
            if (!check.written(written))
                break;
            if (!changed)
                file.waitUntilAllRead();  // so a read too far shows; a refusal ends the reading
        }
        if (c.refusal == nullptr) {
            EXPECT_EQ(check.finish().tables, (std::vector<CopiedTable>{{"berlo", 2}, {"iratok", 3}}));
        } else {
            try {
                check.finish();
                ADD_FAILURE() << "accepted";
            } catch (const Failure& refusal) {
                EXPECT_NE(std::string(refusal.what()).find(c.refusal), std::string::npos) << refusal.what();
            }
            EXPECT_FALSE(check.written(copy.size())) << "the writing is told to stop";
        }
        EXPECT_FALSE(file.readPastAllowed());
    }
}

// A copy cut short on the disk is incomplete however much the writer says it wrote; a writer that
// gives up while the check waits for more bytes ends the check, and the check's thread, at once.
TEST(CopyCheckAlongside, AShortFileIsRefusedAndAWriterThatGivesUpEndsTheCheck)
{
    {
        WrittenFile file(kCopy.substr(0, kCopy.size() / 2));
        CopyCheckAlongside check(file);
        file.allow(kCopy.size());
        ASSERT_TRUE(check.written(kCopy.size()));
        EXPECT_THROW(check.finish(), Failure);
    }
    WrittenFile file(kCopy);
    const auto check = std::make_unique<CopyCheckAlongside>(file);
    file.allow(kCopy.size() / 2);
    ASSERT_TRUE(check->written(kCopy.size() / 2));
    file.waitUntilAllRead();
    // Destroyed without finish(): the check, waiting for the rest, ends and its thread is joined.
}
