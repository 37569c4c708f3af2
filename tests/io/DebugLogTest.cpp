// The extractor's debug log, each case in a run of its own: written only
// where the folder "temp" exists, never through a planted link, never with
// the password.
#include "tests/io/RarFixture.h"
#include "tools/lib/process/Spawn.h"

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>
#include <sys/wait.h>

using namespace rarfixture;
namespace fs = std::filesystem;

namespace {

constexpr const char* kProbe = BROLVANE_BINARY_DIR "/bin/rar_log_probe";

// Runs the probe in `folder`; returns its exit code.
int runProbe(const fs::path& folder, const fs::path& archive, const std::string& entry,
             const std::string& password = "") {
    pid_t pid = 0;
    if (Spawn().start({kProbe, folder.string(), archive.string(), entry, password}, pid) != 0)
        return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class DebugLog : public testing::Test {
protected:
    void SetUp() override {
        archive = dir.path() / "data.rar";
        writeFile(archive, buildArchive({storedEntry("a.txt", toBytes("alpha"))}));
        run = dir.path() / "run";
        fs::create_directory(run);
    }
    fs::path logPath() const { return run / "temp" / "debug_unrar.txt"; }

    TempDir dir;
    fs::path archive;
    fs::path run;
};

TEST_F(DebugLog, NoFolderNoLog) {
    EXPECT_EQ(runProbe(run, archive, "a.txt"), 0);
    EXPECT_TRUE(fs::is_empty(run));
}

TEST_F(DebugLog, WrittenWhenTheFolderExists) {
    fs::create_directory(run / "temp");
    EXPECT_EQ(runProbe(run, archive, "a.txt"), 0);
    EXPECT_EQ(runProbe(run, archive, "missing.txt"), 1);
    const std::string log = readText(logPath());
    // Each run starts the log afresh.
    EXPECT_EQ(log.rfind("Debug log of Qorvik's Skelbrin\n~^~~~~~~~~~~~~~~~~~~~~~~~~~~~~^~\n"
                        "(executable compiled on ",
                        0),
              0u)
        << log;
    EXPECT_EQ(log.find("Extracting >a.txt<"), std::string::npos);
    EXPECT_NE(log.find(" ms (line "), std::string::npos);
    EXPECT_NE(log.find(" in demo_engine/io/rarextract):\n              - Extracting >missing.txt< "
                       "from >" +
                       archive.string() + "<"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("- Error - couldn't extract >missing.txt< and allocated 0 Bytes of unused "
                       "memory!\n"),
              std::string::npos)
        << log;
}

TEST_F(DebugLog, NeverHoldsThePassword) {
    fs::create_directory(run / "temp");
    Entry entry = storedEntry("a.txt", toBytes("alpha"));
    entry.flags = 0x0004; // encrypted: the password is put to use
    writeFile(archive, buildArchive({entry}));
    const std::string password = "Zebra-Secret-17";
    EXPECT_EQ(runProbe(run, archive, "a.txt", password), 1);
    const std::string log = readText(logPath());
    EXPECT_NE(log.find("CRC32 error"), std::string::npos) << log;
    EXPECT_EQ(log.find("Zebra"), std::string::npos) << log;
}

// A link or a pipe planted where the log goes is neither followed nor
// waited on; extraction works as without a log.
TEST_F(DebugLog, PlantedFilesAreNotFollowed) {
    fs::create_directory(run / "temp");
    const fs::path victim = dir.path() / "victim.txt";
    writeFile(victim, toBytes("keep"));
    const struct {
        const char* what;
        std::function<void()> plant;
    } rows[] = {
        {"symbolic link", [&] { fs::create_symlink(victim, logPath()); }},
        {"hard link", [&] { fs::create_hard_link(victim, logPath()); }},
        {"named pipe", [&] { ASSERT_EQ(::mkfifo(logPath().c_str(), 0600), 0); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        fs::remove(logPath());
        row.plant();
        EXPECT_EQ(runProbe(run, archive, "a.txt"), 0);
        EXPECT_EQ(readText(victim), "keep");
    }
    EXPECT_TRUE(fs::is_fifo(logPath()));
}

// A "temp" that is itself a link leads nowhere: the other folder's log is
// left as it was, and extraction works as without a log.
TEST_F(DebugLog, PlantedFolderLinkIsNotFollowed) {
    const fs::path elsewhere = dir.path() / "elsewhere";
    fs::create_directory(elsewhere);
    writeFile(elsewhere / "debug_unrar.txt", toBytes("keep"));
    fs::create_directory_symlink(elsewhere, run / "temp");
    EXPECT_EQ(runProbe(run, archive, "a.txt"), 0);
    EXPECT_EQ(runProbe(run, archive, "missing.txt"), 1);
    EXPECT_EQ(readText(elsewhere / "debug_unrar.txt"), "keep");
    EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere), fs::directory_iterator()), 1);
}

} // namespace
