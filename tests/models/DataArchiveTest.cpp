// data.rar as the build packs it: every staged texture and model comes back out of both the
// normal and the solid archive through the demo's extractor, byte for byte (the extractor checks
// each entry's CRC); the demo's file names are all there; and the packing command is
// deterministic and refuses names the extractor could not tell apart.
#include "demo_engine/io/rarextract.h"
#include "tests/support/ShellCommand.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <unistd.h>

namespace {

// The tests read what the build leaves under this folder: the staged files, both archives and the
// pack-data command. All of these have to be built before the tests run.
const std::filesystem::path kBinary = BROLVANE_BINARY_DIR;
const std::filesystem::path kStaging = kBinary / "data" / "staging";

// A file that cannot be opened gives an empty vector, not an error, so a caller that must tell a
// missing file from an empty one has to check that separately.
std::vector<std::uint8_t> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Staged {
    std::string entryName;
    std::filesystem::path path;
};

// Lists the regular files below root by the names they should have in the archive:
// root/data/textures/fire/full00.tga becomes data\textures\fire\full00.tga. The directory iterator
// promises no order, so compare the result as a set.
std::vector<Staged> stagedFiles(const std::filesystem::path& root) {
    std::vector<Staged> files;
    for (const auto& item : std::filesystem::recursive_directory_iterator(root)) {
        if (!item.is_regular_file())
            continue;
        // generic_string separates folders with / on every platform, so replacing that one
        // character is enough to get the archive's form.
        std::string name = item.path().lexically_relative(root).generic_string();
        std::replace(name.begin(), name.end(), '/', '\\');
        files.push_back({name, item.path()});
    }
    return files;
}

// Extracts one entry; empty when it fails.
std::optional<std::vector<std::uint8_t>> extract(const std::string& entry,
                                                 const std::filesystem::path& archive) {
    FileBlock block;
    std::uint32_t size = 0;
    // Zero from the extractor means failure and becomes nullopt; an entry of no bytes that did
    // extract would be a present but empty vector.
    if (!rar_extract_to_memory(block, size, entry.c_str(), archive.string().c_str(), ""))
        return std::nullopt;
    // The bytes are copied because block goes out of scope on return.
    return std::vector<std::uint8_t>(block.get(), block.get() + size);
}

// The files the demo's loading steps read, by their entry names.
std::vector<std::string> demoEntryNames() {
    // The order matters as well as the names, since PackedEntryTest picks an entry by its position
    // here. There are 20 textures, 21 fire frames, 5 models and 16 material textures: 62 names, at
    // positions 0 to 61.
    std::vector<std::string> names;
    for (const char* texture :
         {"kalvex",          "noise",    "electrocution", "gas",     "injection",      "white",
          "greet2",          "heart2",   "greetz",        "intro1",  "intro2",         "death_text",
          "overlay1",        "brolvane", "presents",      "marvuna", "marvuna_utekst", "credit_pq",
          "credit_fendraso", "credit_zt"})
        names.push_back(std::string("data\\textures\\") + texture + ".tga");
    for (int frame = 0; frame <= 20; ++frame) {
        // A frame's name takes 29 characters and a terminator, so it fits; snprintf would cut a
        // longer one short rather than overrun the buffer.
        char name[40];
        std::snprintf(name, sizeof name, "data\\textures\\fire\\full%02d.tga", frame);
        names.push_back(name);
    }
    for (const char* model :
         {"gear.3ds", "electric_chair\\electric_chair.3ds", "gas_chamber\\gas_chamber.3ds",
          "lethal_injection\\lethal_injection.3ds", "lethal_injection\\spaender.3ds"})
        names.push_back(std::string("data\\objects\\") + model);
    for (const char* material :
         {"electric_chair\\Box05_L&T_0001.tga", "electric_chair\\roer_L&T_0000.tga",
          "electric_chair\\lys_L&T_0000.tga", "electric_chair\\tilbehoer_L&T_0000.tga",
          "electric_chair\\stol_L&T_0000.tga", "gas_chamber\\Capsule01_L&T_0000.tga",
          "gas_chamber\\Cylinder05_L&T_0000.tga", "gas_chamber\\Box01_L&T_0000.tga",
          "gas_chamber\\Box02_T_0000.tga", "gas_chamber\\Cylinder04_L&T_0000.tga",
          "gas_chamber\\Box10_L&T_0000.tga", "lethal_injection\\spaender_L&T_0000.tga",
          "lethal_injection\\madras_L&T_0000.tga", "lethal_injection\\stol_L&T_0000.tga",
          "lethal_injection\\vogn_L&T_0000.tga", "lethal_injection\\rum_L&T_0000.tga"})
        names.push_back(std::string("data\\objects\\") + material);
    return names;
}

TEST(DataArchiveTest, StagesEveryFileTheDemoReadsAndNoOther) {
    std::set<std::string> staged;
    for (const Staged& file : stagedFiles(kStaging))
        staged.insert(file.entryName);
    const std::vector<std::string> names = demoEntryNames();
    // Comparing sets checks both directions: a name the demo reads but nobody staged fails, and so
    // does a staged file missing from the list. Letter case counts.
    EXPECT_EQ(staged, std::set<std::string>(names.begin(), names.end()));
}

// One entry of one archive per case, so the entries of the solid variant (each of which decodes
// everything before it again) spread over the test runner's jobs.
class PackedEntryTest : public testing::TestWithParam<std::tuple<const char*, std::size_t>> {};

TEST_P(PackedEntryTest, ComesBackAsStaged) {
    const auto [archiveName, index] = GetParam();
    const std::filesystem::path archive = kBinary / archiveName;
    ASSERT_TRUE(std::filesystem::exists(archive)) << archive;
    const std::string entry = demoEntryNames().at(index);
    // The reverse of the change in stagedFiles: with / for each backslash, the entry's name is its
    // path below the staging folder.
    std::string relative = entry;
    std::replace(relative.begin(), relative.end(), '\\', '/');
    const auto bytes = extract(entry, archive);
    ASSERT_TRUE(bytes) << entry;
    // Compared inside EXPECT_TRUE so that a mismatch reports the entry's name and not the contents
    // of two vectors.
    EXPECT_TRUE(*bytes == readFile(kStaging / relative)) << entry;
}

// Two archives times 62 entries give 124 cases. The range is taken from demoEntryNames itself, so
// a name added there gets its cases without a change here.
INSTANTIATE_TEST_SUITE_P(BothVariants, PackedEntryTest,
                         testing::Combine(testing::Values("bin/data.rar", "data/data-solid.rar"),
                                          testing::Range(std::size_t{0}, demoEntryNames().size())),
                         [](const testing::TestParamInfo<PackedEntryTest::ParamType>& info) {
                             // Test names may hold only letters, digits and underscores, which
                             // rules out the entry names with their backslashes, dots and
                             // ampersands. The archive's kind and the index stand in for them:
                             // entry 3 of data/data-solid.rar is Solid_3.
                             const bool solid =
                                 std::string(std::get<0>(info.param)).find("solid") !=
                                 std::string::npos;
                             return std::string(solid ? "Solid" : "Normal") + "_" +
                                    std::to_string(std::get<1>(info.param));
                         });

TEST(PackedArchiveTest, HasNoEntryOfAnotherName) {
    for (const char* archive : {"bin/data.rar", "data/data-solid.rar"})
        EXPECT_FALSE(extract("data\\textures\\missing.tga", kBinary / archive)) << archive;
}

class PackDataCommandTest : public testing::Test {
protected:
    // Clears what an interrupted run with the same process number may have left. The folders made
    // here hold no file, which is the state RefusesAnEmptyFolder packs.
    void SetUp() override {
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "in" / "data" / "sub");
    }
    void TearDown() override { std::filesystem::remove_all(root); }

    // The stream is a temporary, closed at the end of its statement, so the content is on disk
    // before pack starts the command.
    void stage(const std::string& relative, const std::string& content) {
        std::filesystem::create_directories((root / "in" / relative).parent_path());
        std::ofstream(root / "in" / relative, std::ios::binary) << content;
    }
    // Returns the raw status of std::system, so callers compare it only with 0. The options go in
    // unquoted, so that an empty string adds no argument. The archive is written beside the input
    // folder, not in it; otherwise a second run would pack the first run's archive too.
    int pack(const std::string& options, const std::string& archive) {
        const std::string command = shellQuoted((kBinary / "bin" / "pack-data").string()) + " " +
                                    options + " " + shellQuoted((root / "in").string()) + " " +
                                    shellQuoted((root / archive).string()) + " 2>/dev/null";
        return std::system(command.c_str());
    }

    // Of its own for every test and process: the runner may run cases side by side.
    const std::filesystem::path root =
        std::filesystem::path(testing::TempDir()) /
        ("pack-data-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) +
         "-" + std::to_string(getpid()));
};

TEST_F(PackDataCommandTest, PacksUnderBackslashNamesTheSameOnEveryRun) {
    stage("data/b.tga", std::string(3000, 'b'));
    stage("data/sub/a_1.3ds", "model");
    // Both rounds use the same staged files and archive names, so the solid round overwrites the
    // archives of the normal one.
    for (const char* options : {"", "--solid"}) {
        SCOPED_TRACE(options);
        ASSERT_EQ(pack(options, "first.rar"), 0);
        ASSERT_EQ(pack(options, "second.rar"), 0);
        EXPECT_EQ(readFile(root / "first.rar"), readFile(root / "second.rar"));
        const auto model = extract("data\\sub\\a_1.3ds", root / "first.rar");
        ASSERT_TRUE(model);
        EXPECT_EQ(std::string(model->begin(), model->end()), "model");
        const auto image = extract("data\\b.tga", root / "first.rar");
        ASSERT_TRUE(image);
        EXPECT_EQ(image->size(), 3000u);
    }
}

TEST_F(PackDataCommandTest, RefusesAnEmptyFolder) {
    EXPECT_NE(pack("", "empty.rar"), 0);
    // A refusal must also leave no archive behind, since a later step could take that for a good
    // one.
    EXPECT_FALSE(std::filesystem::exists(root / "empty.rar"));
}

TEST_F(PackDataCommandTest, RefusesNamesTheExtractorCannotTellApart) {
    // These become data\sub\a_1.3ds and data\SUB\a\1.3ds, which differ only in letter case and in
    // an underscore against a backslash. The command has to count them as the same name.
    stage("data/sub/a_1.3ds", "one");
    stage("data/SUB/a/1.3ds", "two");
    EXPECT_NE(pack("", "clash.rar"), 0);
    EXPECT_FALSE(std::filesystem::exists(root / "clash.rar"));
}

} // namespace
