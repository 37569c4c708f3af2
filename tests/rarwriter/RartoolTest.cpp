// rartool as a user runs it: create on a folder, list, test, extract; damaged archives and
// names that would leave the output folder give clear errors and non-zero exit codes.
#include "tests/rarwriter/SampleData.h"
#include "tools/lib/rarwriter/RarWriter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct ToolRun {
    int exitCode;
    std::string output; // standard output and error together
};

// As bytes, not text, so the result compares directly with the sample data; a file that cannot be
// opened reads as empty.
Bytes readAll(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// Missing parent folders are made first, so a test can name a nested path directly, and an
// existing file is replaced.
void writeAll(const fs::path& path, const Bytes& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// Gives each test its own scratch folder with four source files under src. Tests name archives and
// output folders relative to that folder, because the tool is started from inside it.
class Rartool : public testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() /
               ("rarw-tool-" + std::to_string(::getpid()) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier run with the same process id may have left if it ended before
        // TearDown.
        fs::remove_all(root);
        writeAll(root / "src/data/textures/noise.tga", sampleTga(64, 48));
        writeAll(root / "src/data/objects/gear.3ds", sampleGeometry(300));
        writeAll(root / "src/readme.txt", sampleText(5000));
        writeAll(root / "src/empty.bin", {});
    }
    void TearDown() override { fs::remove_all(root); }

    // Runs rartool in the scratch folder; input goes to its standard input.
    ToolRun rartool(const std::string& arguments, const std::string& input = "") const {
        // Both files lie beside src, not in it, so creating an archive of src does not pack them.
        const fs::path out = root / "output.txt";
        const fs::path in = root / "input.txt";
        // The input file is written on every run, empty by default, so a command that reads
        // standard input meets its end and does not wait on a terminal.
        writeAll(in, Bytes(input.begin(), input.end()));
        // The arguments reach the shell unquoted and are split at spaces; only the folder and the
        // program path are quoted.
        const std::string command = "cd '" + root.string() +
                                    "' && '" BROLVANE_BINARY_DIR "/bin/rartool' " + arguments +
                                    " < input.txt > output.txt 2>&1";
        const int status = std::system(command.c_str());
        const Bytes text = readAll(out);
        // std::system returns a wait status, from which the exit code must be extracted. A shell
        // that did not exit normally gives -1, which matches none of the expected codes.
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1,
                std::string(text.begin(), text.end())};
    }

    fs::path root;
};

TEST_F(Rartool, CreateListTestExtractOnAFolder) {
    ASSERT_EQ(rartool("create demo.rar src").exitCode, 0);
    const ToolRun list = rartool("list demo.rar");
    EXPECT_EQ(list.exitCode, 0);
    // Entry names are relative to src and use backslashes: src/data/textures/noise.tga is listed
    // as data\textures\noise.tga.
    EXPECT_NE(list.output.find("data\\textures\\noise.tga"), std::string::npos) << list.output;
    EXPECT_NE(list.output.find("data\\objects\\gear.3ds"), std::string::npos) << list.output;
    const ToolRun test = rartool("test demo.rar");
    EXPECT_EQ(test.exitCode, 0);
    // The 4 is the number of files SetUp writes, the empty one included; folders do not count. A
    // file added there changes this text.
    EXPECT_NE(test.output.find("All 4 entries OK"), std::string::npos) << test.output;
    ASSERT_EQ(rartool("extract demo.rar dest").exitCode, 0);
    for (const char* file :
         {"data/textures/noise.tga", "data/objects/gear.3ds", "readme.txt", "empty.bin"}) {
        EXPECT_EQ(readAll(root / "dest" / file), readAll(root / "src" / file)) << file;
    }
}

TEST_F(Rartool, SolidEncryptedAndQorvikArchives) {
    ASSERT_EQ(
        rartool("create --solid --qorvik --password-stdin locked.rar src", "secret\n").exitCode, 0);
    EXPECT_EQ(rartool("test --password-stdin locked.rar", "secret\n").exitCode, 0);
    // A wrong password is reported like damaged data, as a failed test with exit code 1, not as a
    // usage error with code 2.
    const ToolRun wrong = rartool("test --password-stdin locked.rar", "guess\n");
    EXPECT_EQ(wrong.exitCode, 1);
    EXPECT_NE(wrong.output.find("FAILED"), std::string::npos) << wrong.output;
}

struct Damage {
    const char* label;
    const char* command;
    int exitCode;
    const char* message;
    void (*apply)(Bytes&);
};

// Code 1 stands for an archive that is recognised but fails, code 2 for a file that is not an
// archive at all. Flipping a bit with ^= changes the byte whatever its value was.
const Damage kDamages[] = {
    {"flipped packed byte", "test bad.rar", 1, "FAILED", [](Bytes& b) { b[b.size() / 2] ^= 0x40; }},
    {"cut short", "list bad.rar", 1, "is damaged", [](Bytes& b) { b.resize(b.size() - 100); }},
    {"cut short, tested", "test bad.rar", 1, "is damaged",
     [](Bytes& b) { b.resize(b.size() - 100); }},
    {"no marker", "list bad.rar", 2, "is not a RAR archive", [](Bytes& b) { b[0] = 'X'; }},
    {"empty file", "test bad.rar", 2, "is not a RAR archive", [](Bytes& b) { b.clear(); }},
};

TEST_F(Rartool, DamagedArchivesFailClearly) {
    ASSERT_EQ(rartool("create demo.rar src").exitCode, 0);
    for (const Damage& d : kDamages) {
        // Each round starts from the intact archive, so the damages do not add up.
        Bytes bytes = readAll(root / "demo.rar");
        d.apply(bytes);
        writeAll(root / "bad.rar", bytes);
        const ToolRun run = rartool(d.command);
        EXPECT_EQ(run.exitCode, d.exitCode) << d.label << "\n" << run.output;
        EXPECT_NE(run.output.find(d.message), std::string::npos) << d.label << "\n" << run.output;
    }
    const ToolRun missing = rartool("list missing.rar");
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_NE(missing.output.find("cannot open"), std::string::npos) << missing.output;
    EXPECT_EQ(rartool("frobnicate").exitCode, 2);
    EXPECT_EQ(rartool("create").exitCode, 2);
}

TEST_F(Rartool, CreateRefusesNamesTheExtractorCannotTellApart) {
    // Differs from readme.txt only in case, so both exist side by side on a case-sensitive file
    // system.
    writeAll(root / "src/README.TXT", sampleText(10));
    const ToolRun run = rartool("create clash.rar src");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.output.find("would be one name"), std::string::npos) << run.output;
    EXPECT_FALSE(fs::exists(root / "clash.rar"));
}

TEST_F(Rartool, ExtractKeepsNamesInsideTheFolder) {
    RarWriter writer;
    const Bytes data = {'h', 'i'};
    for (const char* name :
         {"..\\escape.txt", "C:\\drive.txt", "\\rooted.txt", "a\\..\\..\\up.txt", "ok\\fine.txt"}) {
        writer.add(name, data);
    }
    writer.writeFile(root / "names.rar");
    const ToolRun run = rartool("extract names.rar out");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.output.find("leaves the output folder"), std::string::npos) << run.output;
    // The one good name comes last, so finding its file shows that refused entries do not stop the
    // rest, although the exit code is 1.
    EXPECT_EQ(readAll(root / "out/ok/fine.txt"), data);
    EXPECT_FALSE(fs::exists(root / "escape.txt"));
    EXPECT_FALSE(fs::exists(root / "up.txt"));
    EXPECT_FALSE(fs::exists("/rooted.txt"));
}

} // namespace
