// A copy's file read as data and nothing else: only a regular file is opened for reading, and a
// file whose first bytes cannot be a copy is refused before more of it is read. Every case ends
// by itself; one that does not is reported after a minute and ends the test program.
#include "provisioning/copies/copy_format.h"
#include "provisioning/copies/copy_check.h"
#include "provisioning/copies/copy_file_source.h"
#include "provisioning/connection/failure.h"
#include "text_copy_source.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <random>
#include <string>
#include <thread>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace provisioning;
namespace fs = std::filesystem;

namespace {

const std::string kHeaderLine = "-- A zelmora adatbázis másolata (10.11.6-MariaDB-0+deb12u1).\n";

class CopyFile : public testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "zelmora-copy-file.XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override { fs::remove_all(folder_); }

    // What checkRegistryCopy raised for the file (empty when it accepted it), on a thread of its
    // own: a reading that never ends fails the test instead of holding it.
    std::string refusalOf(const fs::path& file)
    {
        std::packaged_task<std::string()> check([file] {
            try {
                FileCopySource source(file);
                checkRegistryCopy(source);
                return std::string();
            } catch (const Failure& failure) {
                return std::string(failure.what());
            }
        });
        std::future<std::string> refusal = check.get_future();
        std::thread(std::move(check)).detach();
        if (refusal.wait_for(std::chrono::minutes(1)) != std::future_status::ready) {
            std::fprintf(stderr, "Reading %s has not ended within a minute.\n", file.c_str());
            fs::remove_all(folder_);
            std::_Exit(1);
        }
        return refusal.get();
    }

    fs::path folder_;
};

} // namespace

TEST_F(CopyFile, OnlyARegularFileIsRead)
{
    const fs::path fifo = folder_ / "cső ő.sql";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const fs::path zero = folder_ / "nullák.sql";
    fs::create_symlink("/dev/zero", zero);
    const fs::path folder = folder_ / "mappa.sql";
    fs::create_directory(folder);
    const fs::path socketFile = folder_ / "foglalat.sql";
    const int listening = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketFile.c_str());
    ASSERT_EQ(bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    const struct {
        fs::path file;
        std::string kind;
    } cases[] = {
        {fifo, "nevesített cső (FIFO)"},
        {zero, "eszköz"},
        {folder, "mappa"},
        {socketFile, "foglalat (socket)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(refusalOf(c.file), "A fájl nem a program másolata, ezért nem állítható vissza: " + c.file.string()
                                         + " nem közönséges fájl, hanem " + c.kind + ".");
    close(listening);

    EXPECT_EQ(refusalOf(folder_ / "nincs.sql"), "A másolat fájlja nem olvasható: " + (folder_ / "nincs.sql").string() + ".");
}

// A link to a regular file is that file; rewinding and seeking go back in it.
TEST_F(CopyFile, ALinkToARegularFileIsReadAsThatFile)
{
    const fs::path file = folder_ / "másolat.sql";
    std::ofstream(file, std::ios::binary) << kHeaderLine << "SELECT 1;\n";
    const fs::path link = folder_ / "link.sql";
    fs::create_symlink(file, link);
    FileCopySource source(link);
    EXPECT_EQ(source.size(), kHeaderLine.size() + 10);
    std::string read(kHeaderLine.size() + 20, '\0');
    read.resize(source.read(read.data(), read.size()));
    EXPECT_EQ(read, kHeaderLine + "SELECT 1;\n");
    source.seek(kHeaderLine.size());
    char first = 0;
    EXPECT_EQ(source.read(&first, 1), 1u);
    EXPECT_EQ(first, 'S');
    source.rewind();
    EXPECT_EQ(source.read(&first, 1), 1u);
    EXPECT_EQ(first, '-');
}

// A large file of another kind, or a header followed by no line break at all, is refused within
// its first bytes, or its first 17 MiB; a file that ends inside the header is an incomplete copy.
TEST(CopyBytes, WhatCannotBeACopyIsRefusedWithinItsFirstBytes)
{
    std::string binary(64u << 20, '\0');
    std::mt19937 random(44);
    for (char& byte : binary)
        byte = static_cast<char>(random());
    const std::string blanks = kHeaderLine + std::string(40u << 20, '\0');
    const struct {
        const char* name;
        std::string file;
        const char* refusal;
        std::uint64_t largestRead;
    } cases[] = {
        {"a large binary file", binary, "nem úgy kezdődik, ahogy a program másolatai", 1u << 16},
        {"another script", "SELECT 1;\n" + std::string(64u << 20, ' '), "nem úgy kezdődik", 1u << 16},
        {"the header's line, then no line break", blanks, "a(z) 2. sora hosszabb 17 MiB-nál", kLongestCopyLine + (1u << 18)},
        {"cut inside the header", kHeaderLine.substr(0, 12), "nem teljes", 12},
    };
    for (const auto& c : cases) {
        for (const bool summary : {false, true}) {
            TextCopySource source(c.file, 1 << 16);
            try {
                summary ? readCopySummary(source) : checkRegistryCopy(source);
                ADD_FAILURE() << c.name << ": accepted";
            } catch (const Failure& failure) {
                EXPECT_NE(std::string(failure.what()).find(c.refusal), std::string::npos) << c.name << ": " << failure.what();
            }
            EXPECT_LE(source.handedOut, c.largestRead) << c.name << (summary ? ", listed" : ", checked");
        }
    }
}
