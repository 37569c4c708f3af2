// The extractor's debug log on Windows, at the real C:\temp: each case in a
// run of the probe of its own, with a link planted at the log or as the
// folder. Under Wine, Windows' own calls make hard links but no symbolic
// links, so the host's `ln` (Wine starts host programs) plants those, as a
// program outside Wine would.
#include "tests/io/RarFixture.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

using namespace rarfixture;
namespace fs = std::filesystem;

namespace {

constexpr const char* kFolder = "C:\\temp";
constexpr const char* kLog = "C:\\temp\\debug_unrar.txt";
constexpr const char* kVictim = "C:\\brolvane-log-victim.txt";
constexpr const char* kNothing = "C:\\brolvane-log-nothing.txt";
constexpr const char* kElsewhere = "C:\\brolvane-log-elsewhere";
constexpr const char* kElsewhereLog = "C:\\brolvane-log-elsewhere\\debug_unrar.txt";
constexpr const char* kPlanted = "C:\\brolvane-log-planted";

bool underWine() {
    return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
}

// The host's name of a Windows path (Wine only).
std::string hostName(const char* path) {
    using UnixName = char*(CDECL*)(LPCWSTR);
    const auto unixName = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    std::wstring wide(path, path + std::strlen(path));
    char* name = unixName ? unixName(wide.c_str()) : nullptr;
    if (!name)
        return {};
    std::string result(name);
    HeapFree(GetProcessHeap(), 0, name);
    return result;
}

bool exists(const char* path) {
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

// Runs a host shell command under Wine and waits until it has finished.
void runOnHost(const std::string& command) {
    DeleteFileA(kPlanted);
    std::string line = "/bin/sh -c \"" + command + " && : >'" + hostName(kPlanted) + "'\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(CreateProcessA("Z:\\bin\\sh", line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, &startup, &process))
        << line;
    // Wine gives no handle to wait on for a host program: it leaves a mark.
    for (int wait = 0; wait < 200 && !exists(kPlanted); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(exists(kPlanted)) << line;
    DeleteFileA(kPlanted);
}

void plantSymbolicLink(const char* link, const char* target, bool folder) {
    if (underWine()) {
        runOnHost("ln -s '" + hostName(target) + "' '" + hostName(link) + "'");
        return;
    }
    ASSERT_TRUE(CreateSymbolicLinkA(link, target,
                                    (folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) |
                                        SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE))
        << GetLastError();
}

// Removes a name, a link itself rather than what it points to: Wine's own
// deletion of a host link removes its target.
void removeName(const char* path, bool folder) {
    if (underWine()) {
        runOnHost("rm -f '" + hostName(path) + "'");
        return;
    }
    folder ? RemoveDirectoryA(path) : DeleteFileA(path);
}

void writeText(const char* path, const std::string& text) {
    writeFile(path, toBytes(text));
}

// The probe beside this test.
std::string probePath() {
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    return (fs::path(self).parent_path() / "rar_log_probe.exe").string();
}

// Runs the probe in C:\; returns its exit code.
DWORD runProbe(const fs::path& archive, const std::string& entry) {
    std::string line = "\"" + probePath() + "\" C:\\ \"" + archive.string() + "\" " + entry;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process))
        return 1000;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 1001;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
}

class Win32DebugLog : public testing::Test {
protected:
    void SetUp() override {
        writeFile(archive, buildArchive({storedEntry("a.txt", toBytes("alpha"))}));
        clear();
        ASSERT_TRUE(CreateDirectoryA(kFolder, nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    }
    // C:\temp is left a plain folder, as the other tests of the log want it.
    void TearDown() override {
        clear();
        CreateDirectoryA(kFolder, nullptr);
    }
    // Whatever a case planted, links removed as links.
    void clear() {
        const DWORD folder = GetFileAttributesA(kFolder);
        if (folder != INVALID_FILE_ATTRIBUTES && (folder & FILE_ATTRIBUTE_REPARSE_POINT))
            removeName(kFolder, true);
        removeName(kLog, false);
        for (const char* path : {kVictim, kNothing, kElsewhereLog})
            DeleteFileA(path);
        RemoveDirectoryA(kElsewhere);
    }
    // An entry there and one not there: as without a log.
    void expectExtractionAsUsual() {
        EXPECT_EQ(runProbe(archive, "a.txt"), 0u);
        EXPECT_EQ(runProbe(archive, "missing.txt"), 1u);
    }

    TempDir dir;
    fs::path archive = dir.path() / "data.rar";
};

TEST_F(Win32DebugLog, IsPlainTextWithCrLfAndTheModulesWindowsPath) {
    expectExtractionAsUsual();
    const std::string log = readText(kLog);
    EXPECT_EQ(log.rfind("Debug log of Qorvik's Skelbrin\r\n~^~~~~~~~~~~~~~~~~~~~~~~~~~~~~^~\r\n"
                        "(executable compiled on ",
                        0),
              0u)
        << log;
    EXPECT_NE(log.find(" in demo_engine\\io\\rarextract):\r\n              - Extracting "
                       ">missing.txt< from >" +
                       archive.string() + "< "),
              std::string::npos)
        << log;
    std::size_t bareLineEnds = 0;
    for (std::size_t i = 0; i < log.size(); ++i)
        bareLineEnds += log[i] == '\n' && (i == 0 || log[i - 1] != '\r') ? 1 : 0;
    EXPECT_EQ(bareLineEnds, 0u) << log;
    std::printf("debug log in a plain C:\\temp: %zu bytes, %zu lines ending with LF alone\n",
                log.size(), bareLineEnds);
}

// A link planted at the log or as its folder is not followed: what it leads
// to stays as it was, and nothing is made there.
TEST_F(Win32DebugLog, PlantedLinksAreNotFollowed) {
    const struct {
        const char* what;
        std::function<void()> plant;
        std::function<bool()> leftAsItWas;
    } rows[] = {
        {"hard link C:\\temp\\debug_unrar.txt to a file elsewhere",
         [] {
             writeText(kVictim, "keep");
             ASSERT_TRUE(CreateHardLinkA(kLog, kVictim, nullptr)) << GetLastError();
         },
         [] { return readText(kVictim) == "keep"; }},
        {"symbolic link C:\\temp\\debug_unrar.txt to a file elsewhere",
         [] {
             writeText(kVictim, "keep");
             plantSymbolicLink(kLog, kVictim, false);
         },
         [] { return readText(kVictim) == "keep"; }},
        {"symbolic link C:\\temp\\debug_unrar.txt to a file not there",
         [] { plantSymbolicLink(kLog, kNothing, false); }, [] { return !exists(kNothing); }},
        {"C:\\temp a link to a folder with a log",
         [] {
             ASSERT_TRUE(CreateDirectoryA(kElsewhere, nullptr));
             writeText(kElsewhereLog, "keep");
             ASSERT_TRUE(RemoveDirectoryA(kFolder));
             plantSymbolicLink(kFolder, kElsewhere, true);
         },
         [] { return readText(kElsewhereLog) == "keep"; }},
        {"C:\\temp a link to a folder without a log",
         [] {
             ASSERT_TRUE(CreateDirectoryA(kElsewhere, nullptr));
             ASSERT_TRUE(RemoveDirectoryA(kFolder));
             plantSymbolicLink(kFolder, kElsewhere, true);
         },
         [] { return !exists(kElsewhereLog); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        clear();
        CreateDirectoryA(kFolder, nullptr);
        row.plant();
        if (HasFatalFailure())
            return;
        expectExtractionAsUsual();
        const bool leftAsItWas = row.leftAsItWas();
        EXPECT_TRUE(leftAsItWas);
        std::printf("planted %s: %s\n", row.what, leftAsItWas ? "not followed" : "FOLLOWED");
    }
}

} // namespace
