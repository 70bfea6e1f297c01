#include "local_server.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace local_server {
namespace {

std::string shellQuoted(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

std::string run(const std::string& command)
{
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe)
        throw std::runtime_error("cannot run " + command);
    std::string output;
    std::array<char, 4096> buffer{};
    std::size_t n = 0;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0)
        output.append(buffer.data(), n);
    if (pclose(pipe.release()) != 0)
        throw std::runtime_error("failed: " + command + "\n" + output);
    return output;
}

void runServerScript(const char* action)
{
    const std::string command = std::string("bash ") + ZELMORA_SOURCE_DIR
                              + "/scripts/local-server.sh " + action + " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error(std::string("local-server.sh ") + action + " failed");
}

} // namespace

std::vector<Row> query(const std::string& sql)
{
    const std::string output =
        run("mariadb --batch --skip-column-names --default-character-set=utf8mb4 -e "
            + shellQuoted(sql) + " 2>&1");
    std::vector<Row> rows;
    std::size_t lineStart = 0;
    while (lineStart < output.size()) {
        std::size_t lineEnd = output.find('\n', lineStart);
        if (lineEnd == std::string::npos)
            lineEnd = output.size();
        Row row;
        std::size_t fieldStart = lineStart;
        for (;;) {
            const std::size_t tab = output.find('\t', fieldStart);
            if (tab == std::string::npos || tab > lineEnd) {
                row.push_back(output.substr(fieldStart, lineEnd - fieldStart));
                break;
            }
            row.push_back(output.substr(fieldStart, tab - fieldStart));
            fieldStart = tab + 1;
        }
        rows.push_back(std::move(row));
        lineStart = lineEnd + 1;
    }
    return rows;
}

std::string scalar(const std::string& sql)
{
    const auto rows = query(sql);
    return rows.empty() || rows.front().empty() ? "" : rows.front().front();
}

void stop() { runServerScript("stop"); }
void start() { runServerScript("start"); }

std::vector<Row> restOfServer()
{
    return query(
        "SELECT CONCAT('account ', User, '@', Host) FROM mysql.user WHERE User <> 'zelmora'"
        " UNION ALL SELECT CONCAT('database ', SCHEMA_NAME) FROM information_schema.SCHEMATA"
        "   WHERE SCHEMA_NAME <> 'zelmora'"
        " UNION ALL SELECT CONCAT('table test.', TABLE_NAME) FROM information_schema.TABLES"
        "   WHERE TABLE_SCHEMA = 'test'"
        " UNION ALL SELECT CONCAT('grant ', User, ' ', Db) FROM mysql.db WHERE User <> 'zelmora'");
}

provisioning::ConnectionSettings applicationAccount(const std::string& password,
                                                    const std::string& database)
{
    provisioning::ConnectionSettings settings = provisioning::ConnectionSettings::builtIn();
    settings.user = "zelmora";
    settings.password = password;
    settings.database = database;
    return settings;
}

WithoutDatabase::WithoutDatabase(std::string name) : name_(std::move(name))
{
    existed_ = !query("SHOW DATABASES LIKE '" + name_ + "'").empty();
    if (!existed_)
        return;
    if (scalar("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = '" + name_ + "'") != "0")
        throw std::runtime_error("the database " + name_ + " holds tables; this test would drop it");
    query("DROP DATABASE `" + name_ + "`");
}

WithoutDatabase::~WithoutDatabase()
{
    const std::string database = "`" + name_ + "`";
    try {
        query(existed_ ? "CREATE DATABASE IF NOT EXISTS " + database : "DROP DATABASE IF EXISTS " + database);
    } catch (const std::exception&) {
    }
}

void forgetRegistry()
{
    query("DROP DATABASE IF EXISTS zelmora; DROP USER IF EXISTS 'zelmora'@'localhost'");
}

} // namespace local_server
