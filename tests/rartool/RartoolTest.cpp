// rartool as a user runs it: create on a folder, list, test, extract; damaged archives and
// names that would leave the output folder give clear errors and non-zero exit codes.
#include "tests/rarwriter/SampleData.h"
#include "tools/lib/rarwriter/RarWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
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

Bytes readAll(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// Makes missing folders first, so tests can name nested paths at once. The stream closes on
// return, so a tool started next reads the whole file.
void writeAll(const fs::path& path, const Bytes& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

class Rartool : public testing::Test {
protected:
    // The process id and the test's name keep runs side by side apart, and leftovers under the
    // same name are removed first. Four files are laid out, two in nested folders and one empty;
    // the "All 4 entries OK" check counts on that number.
    void SetUp() override {
        root = fs::temp_directory_path() /
               ("rarw-tool-" + std::to_string(::getpid()) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        writeAll(root / "src/data/textures/noise.tga", sampleTga(64, 48));
        writeAll(root / "src/data/objects/gear.3ds", sampleGeometry(300));
        writeAll(root / "src/readme.txt", sampleText(5000));
        writeAll(root / "src/empty.bin", {});
    }
    void TearDown() override { fs::remove_all(root); }

    // Runs rartool in the scratch folder; input goes to its standard input, and a shell
    // command may come first (a limit, say).
    ToolRun rartool(const std::string& arguments, const std::string& input = "",
                    const std::string& before = "") const {
        const fs::path out = root / "output.txt";
        const fs::path in = root / "input.txt";
        writeAll(in, Bytes(input.begin(), input.end()));
        // One shell runs it all: cd makes relative names in the arguments resolve in the scratch
        // folder, and a limit passed as before also holds for rartool. input.txt and output.txt
        // lie beside src, which keeps them out of its archive.
        const std::string command = "cd '" + root.string() + "' && " + before +
                                    "'" BROLVANE_BINARY_DIR "/bin/rartool' " + arguments +
                                    " < input.txt > output.txt 2>&1";
        const int status = std::system(command.c_str());
        const Bytes text = readAll(out);
        // A shell ended by a signal has no exit code; -1 matches none that a test expects.
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1,
                std::string(text.begin(), text.end())};
    }

    fs::path root;
};

TEST_F(Rartool, CreateListTestExtractOnAFolder) {
    ASSERT_EQ(rartool("create demo.rar src").exitCode, 0);
    const ToolRun list = rartool("list demo.rar");
    EXPECT_EQ(list.exitCode, 0);
    EXPECT_NE(list.output.find("data\\textures\\noise.tga"), std::string::npos) << list.output;
    EXPECT_NE(list.output.find("data\\objects\\gear.3ds"), std::string::npos) << list.output;
    const ToolRun test = rartool("test demo.rar");
    EXPECT_EQ(test.exitCode, 0);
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
    const ToolRun wrong = rartool("test --password-stdin locked.rar", "guess\n");
    EXPECT_EQ(wrong.exitCode, 1);
    EXPECT_NE(wrong.output.find("FAILED"), std::string::npos) << wrong.output;
}

// One row of the table: apply changes the bytes of an intact archive, and command runs on the
// result, saved as bad.rar. A plain function pointer is enough, as the lambdas capture nothing.
struct Damage {
    const char* label;
    const char* command;
    int exitCode;
    const char* message;
    void (*apply)(Bytes&);
};

// A sub-header block, which the extractor does not read past, before the last entry.
void subHeaderBeforeTheLastEntry(Bytes& b) {
    // In the header the name follows 32 bytes of fixed fields, so stepping back 32 from it gives
    // the header's first byte, the place between two blocks where another can go in.
    const std::string name = "readme.txt";
    const auto at = std::search(b.begin(), b.end(), name.begin(), name.end()) - 32;
    const Bytes block = {0, 0, 0x77, 0, 0, 7, 0};
    b.insert(at, block.begin(), block.end());
}

// The exit codes fall into three groups: 0 for a listing that only carries a note, 1 for an
// archive that is recognised but faulty, 2 for a file that is no RAR archive. A missing file and
// wrong usage, checked after the table, give 2 as well.
const Damage kDamages[] = {
    {"sub-header, listed", "list bad.rar", 0,
     "readme.txt  [the extractor does not reach it: Sorry, sub-headers not supported.]",
     subHeaderBeforeTheLastEntry},
    {"sub-header, tested", "test bad.rar", 1, "readme.txt: Sorry, sub-headers not supported.",
     subHeaderBeforeTheLastEntry},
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
        // Read anew in each round, so that the damages do not add up.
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
    // On a case-sensitive file system this is a second file beside readme.txt, but the extractor
    // ignores case. create must fail without leaving an archive behind.
    writeAll(root / "src/README.TXT", sampleText(10));
    const ToolRun run = rartool("create clash.rar src");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.output.find("would be one name"), std::string::npos) << run.output;
    EXPECT_FALSE(fs::exists(root / "clash.rar"));
}

// The folder that once lost its last entry: an empty file after a one-byte one, coded as
// three-channel audio in a solid archive.
TEST_F(Rartool, SolidAudioWithAnEmptyEntryReadsBack) {
    writeAll(root / "tiny/a1", {'o'});
    writeAll(root / "tiny/a2", {});
    writeAll(root / "tiny/b", {'3', 't'});
    const ToolRun create = rartool("create --solid --audio 3 tiny.rar tiny");
    ASSERT_EQ(create.exitCode, 0) << create.output;
    const ToolRun test = rartool("test tiny.rar");
    EXPECT_EQ(test.exitCode, 0) << test.output;
    // The count matters as much as the exit code: a lost last entry would show as fewer than 3.
    EXPECT_NE(test.output.find("All 3 entries OK"), std::string::npos) << test.output;
}

// An archive that a user could meet, the command run on it, and what must come of it.
struct Fault {
    // Every row expects exit code 1, so there is no field for it. A command that ends in a space
    // gets the long archive path appended at run time, and the absent files are relative to root.
    const char* label;
    const char* command;
    const char* message;
    std::vector<const char*> absent; // files that must not exist afterwards
};

// Uses the writer directly, because rartool's create refuses the clashing names that one of these
// archives needs.
Bytes archiveOf(const std::vector<std::pair<std::string, std::string>>& entries) {
    RarWriter writer;
    for (const auto& [name, text] : entries) {
        writer.add(name, Bytes(text.begin(), text.end()));
    }
    return writer.bytes();
}

// The header of "b.txt" damaged into "A.txt", a name the extractor takes for "a.txt".
Bytes damagedHeaderArchive() {
    Bytes bytes = archiveOf({{"a.txt", "first"}, {"b.txt", "second"}});
    const std::string name = "b.txt";
    // Only the name's first letter is changed and the header's checksum stays as it was, so the
    // two no longer fit. The new name clashes with a.txt too, but the damage is what must be
    // reported.
    const auto at = std::search(bytes.begin(), bytes.end(), name.begin(), name.end());
    *at = 'A';
    return bytes;
}

TEST_F(Rartool, EntriesItCannotVouchForFailTheCommand) {
    writeAll(root / "clash.rar", archiveOf({{"a.txt", "first"}, {"A.txt", "second"}}));
    writeAll(root / "damaged.rar", damagedHeaderArchive());
    // Random bytes hardly shrink when packed, so big.rar and big.bin both stay far above the 8 KiB
    // limit used below.
    writeAll(root / "big/big.bin", sampleRandom(64 * 1024));
    ASSERT_EQ(rartool("create big.rar big").exitCode, 0);
    // 200 characters, a slash, 60 more and ".rar" make a path of 265, while each part alone is
    // short enough for a file name. The archive is a copy of big.rar, so only its path can be at
    // fault.
    const std::string longFolder(200, 'd');
    const std::string longPath = longFolder + "/" + std::string(60, 'e') + ".rar";
    fs::create_directories(root / longFolder);
    fs::copy_file(root / "big.rar", root / longPath);
    const Fault faults[] = {
        {"names that collide, tested",
         "test clash.rar",
         "A.txt: the extractor takes it for the earlier entry \"a.txt\"",
         {}},
        {"names that collide, extracted",
         "extract clash.rar out",
         "A.txt: the extractor takes it for the earlier entry \"a.txt\"",
         {"out/A.txt"}},
        {"a damaged header, tested", "test damaged.rar", "A.txt: its header is damaged", {}},
        {"a damaged header, extracted",
         "extract damaged.rar out2",
         "A.txt: its header is damaged",
         {"out2/A.txt"}},
        {"a file size limit, extracted",
         "extract big.rar limited",
         "cannot write",
         {"limited/big.bin"}},
        {"a file size limit, created", "create limited.rar big", "cannot write", {"limited.rar"}},
        {"an archive path too long, tested", "test ", "Archive path too long", {}},
        {"an archive path too long, extracted", "extract ", "Archive path too long", {}},
    };
    for (const Fault& f : faults) {
        std::string command = f.command;
        if (command.back() == ' ') {
            command += longPath + " out3";
        }
        // A limit of 16 blocks (8 KiB for dash) lets the archive's folder be made, not its file.
        const bool limited = std::string(f.label).find("size limit") != std::string::npos;
        // The label decides: rows with "size limit" in it get the limit, so rewording one would
        // drop it. A write past the limit raises SIGXFSZ, which by default ends the process, so
        // exit code 1 means that rartool has to report the failure itself.
        const ToolRun run = rartool(command, "", limited ? "ulimit -f 16; " : "");
        EXPECT_EQ(run.exitCode, 1) << f.label << "\n" << run.output;
        EXPECT_NE(run.output.find(f.message), std::string::npos) << f.label << "\n" << run.output;
        EXPECT_EQ(run.output.find("All 2 entries OK"), std::string::npos) << f.label;
        for (const char* file : f.absent) {
            EXPECT_FALSE(fs::exists(root / file)) << f.label << ": " << file;
        }
    }
    // The first of the two colliding entries is still extracted, and the second must not have
    // overwritten it.
    EXPECT_EQ(readAll(root / "out/a.txt"), Bytes({'f', 'i', 'r', 's', 't'}));
    // After all the failed runs no .part file may remain anywhere under root.
    for (const auto& item : fs::recursive_directory_iterator(root)) {
        EXPECT_NE(item.path().extension(), ".part") << "left behind: " << item.path();
    }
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
    EXPECT_EQ(readAll(root / "out/ok/fine.txt"), data);
    EXPECT_FALSE(fs::exists(root / "escape.txt"));
    EXPECT_FALSE(fs::exists(root / "up.txt"));
    EXPECT_FALSE(fs::exists("/rooted.txt"));
}

} // namespace
