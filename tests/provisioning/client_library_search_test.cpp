// Where the Windows build looks for the client library: the program's own folder and PATH's
// absolute folders, never the current folder (a DLL planted there is not loaded), and not a
// relative PATH entry that leads there. ZELMORA_TEST_CLIENT_DLL names a real client DLL.
#include "provisioning/connection/client_library.h"
#include "provisioning/connection/failure.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

using namespace provisioning;
namespace fs = std::filesystem;

namespace {

std::string loaded(const std::string& name)
{
    try {
        return ClientLibrary::load({name})->fileName();
    } catch (const Failure& failure) {
        return failure.what();
    }
}

fs::path programFolder()
{
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return fs::path(path).parent_path();
}

// Each case gets its own copy of the DLL under its own name, so nothing loaded earlier answers.
class ClientLibrarySearch : public testing::Test {
protected:
    void SetUp() override
    {
        const char* dll = std::getenv("ZELMORA_TEST_CLIENT_DLL");
        ASSERT_NE(dll, nullptr) << "ZELMORA_TEST_CLIENT_DLL is not set";
        source = dll;
        ASSERT_TRUE(fs::exists(source)) << source;
        work = programFolder() / "client-library-search";
        fs::create_directories(work / "planted");
        fs::current_path(work / "planted");
    }
    // Restores the current folder and PATH, and removes the copies. A copy that was loaded stays
    // pinned until the process ends: the test's CTest clean-up removes what is left.
    void TearDown() override
    {
        fs::current_path(savedFolder);
        SetEnvironmentVariableW(L"PATH", savedPath.c_str());
        std::error_code ignored;
        for (const fs::path& copy : copies)
            fs::remove(copy, ignored);
        fs::remove_all(work, ignored);
    }

    // CopyFileW: MinGW's std::filesystem cannot overwrite an existing file.
    std::string copyInto(const fs::path& folder, const std::string& name)
    {
        EXPECT_TRUE(CopyFileW(source.c_str(), (folder / name).c_str(), FALSE)) << name;
        copies.push_back(folder / name);
        return name;
    }

    fs::path source;
    fs::path work;
    std::vector<fs::path> copies;
    const fs::path savedFolder = fs::current_path();
    const std::wstring savedPath = _wgetenv(L"PATH");
};

} // namespace

TEST_F(ClientLibrarySearch, APlantedLibraryInTheCurrentFolderIsNotLoaded)
{
    const std::string name = copyInto(work / "planted", "zelmora-planted-1.dll");
    EXPECT_EQ(loaded(name), "No dynamic library from the list " + name + " found");

    // Not through PATH either, when PATH leads there by a relative entry.
    SetEnvironmentVariableW(L"PATH", (L".;planted;" + savedPath).c_str());
    EXPECT_EQ(loaded(name), "No dynamic library from the list " + name + " found");
}

TEST_F(ClientLibrarySearch, TheProgramsOwnFolderAndAbsolutePathFoldersAreSearched)
{
    const std::string beside = copyInto(programFolder(), "zelmora-beside.dll");
    EXPECT_EQ(loaded(beside), beside);

    const fs::path bin = work / "mysql-bin";
    fs::create_directories(bin);
    const std::string onPath = copyInto(bin, "zelmora-on-path.dll");
    EXPECT_EQ(loaded(onPath), "No dynamic library from the list " + onPath + " found");
    SetEnvironmentVariableW(L"PATH", (L"\"" + bin.wstring() + L"\";" + savedPath).c_str());
    EXPECT_EQ(loaded(onPath), onPath);
}
