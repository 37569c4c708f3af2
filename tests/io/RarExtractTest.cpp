// The archive reader: real archives of other archivers, the name rule, the
// markers, the CRC check, encryption, and damaged or hostile archives.
#include "tests/io/RarFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <strings.h>

using namespace rarfixture;

namespace {

constexpr const char* kClosingLine = "Error - couldn't extract >";
constexpr const char* kCrcLine = "CRC32 error - file couldn't be decompressed correctly!";

// A failure has to leave no block and a size of 0, so leftovers can't pass for content. A null
// cause checks the outputs and the closing line only, for cases such as an unmatched name where
// the test pins no particular reason.
void expectFailure(const Extraction& result, const char* cause) {
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.data, nullptr);
    EXPECT_EQ(result.size, 0u);
    if (cause) {
        EXPECT_NE(result.log.find(cause), std::string::npos) << result.log;
    }
    EXPECT_NE(result.log.find(kClosingLine), std::string::npos) << result.log;
}

// The ASSERT lines end this helper alone and not the calling test: they keep bytes() from reading
// a null block, while the caller's next checks still run.
void expectContent(const Extraction& result, const Bytes& content) {
    ASSERT_TRUE(result.ok) << result.log;
    ASSERT_NE(result.data, nullptr);
    EXPECT_EQ(result.bytes(), content);
}

// Every row of the table of real archives in the testdata's README.
TEST(RarTestdata, EveryRowBehavesAsListed) {
    RAR_REQUIRE_TESTDATA();
    struct Row {
        const char* archive;
        const char* entry;
        const char* password;
        std::uint32_t size;
        std::uint32_t crc;
        const char* failure; // null: extracts
    };
    // In rows with a failure text the size and CRC are 0 because the loop never looks at them. The
    // FILE2.TXT rows of the password archive show that an empty password, a null one and one
    // differing only in case all end at the CRC check.
    const Row rows[] = {
        {"rar202-comment-nopsw.rar", "FILE1.TXT", "", 7, 0x7a197dba, nullptr},
        {"rar202-comment-nopsw.rar", "FILE2.TXT", "", 7, 0x785fc3e3, nullptr},
        {"rar202-comment-psw.rar", "FILE1.TXT", "password", 7, 0x7a197dba, nullptr},
        {"rar202-comment-psw.rar", "FILE2.TXT", "password", 7, 0x785fc3e3, nullptr},
        {"rar202-comment-psw.rar", "FILE1.TXT", "", 0, 0, kCrcLine},
        {"rar202-comment-psw.rar", "FILE2.TXT", "", 0, 0, kCrcLine},
        {"rar202-comment-psw.rar", "FILE2.TXT", nullptr, 0, 0, kCrcLine},
        {"rar202-comment-psw.rar", "FILE2.TXT", "Password", 0, 0, kCrcLine},
        {"rar2-unix-owner.rar", "file.txt", "", 4, 0x7e3265a8, nullptr},
        {"rar15-comment.rar", "FILE1.TXT", "", 0, 0, kCrcLine},
        {"rar15-comment.rar", "FILE2.TXT", "", 8, 0x3c4306f7, nullptr},
        {"rar3-owner.rar", "owner1.txt", "", 0, 0, "unknown compression method"},
        {"rar3-solid.rar", "stest1.txt", "", 0, 0, "unknown compression method"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.archive) + " " + row.entry + " password " +
                     (row.password ? "\"" + std::string(row.password) + "\"" : "null"));
        const Extraction result =
            extract((testdataDir() / row.archive).string(), row.entry, row.password);
        if (row.failure) {
            expectFailure(result, row.failure);
            continue;
        }
        ASSERT_TRUE(result.ok) << result.log;
        EXPECT_EQ(result.size, row.size);
        EXPECT_EQ(crc32(result.data.get(), result.size), row.crc);
        EXPECT_NE(result.log.find("Extracted " + std::to_string(row.size) + " Bytes."),
                  std::string::npos);
    }
}

// The walk over a whole archive gives every entry that the by-name call finds just what that
// call gives for it, with the reason the call logs, on real archives and on built ones that
// fail in every way the reader knows.
TEST(RarWalk, GivesEachEntryWhatTheByNameCallGives) {
    struct Case {
        std::string label;
        std::string path;
        const char* password;
    };
    TempDir dir;
    std::vector<Case> cases;
    if (std::filesystem::is_directory(testdataDir())) {
        for (const auto& item : std::filesystem::directory_iterator(testdataDir())) {
            if (item.path().extension() != ".rar")
                continue;
            // Each real archive is walked twice, so entries encrypted with "password" are compared
            // both as failures and as successes.
            for (const char* password : {"", "password"})
                cases.push_back({item.path().filename().string(), item.path().string(), password});
        }
    }
    Entry badCrc = storedEntry("bad-crc.txt", toBytes("alpha"));
    // buildArchive takes the header's CRC from content and the data from packed, so changing
    // packed alone gives an entry whose size fits but whose CRC doesn't.
    badCrc.packed = toBytes("alphA");
    Entry newer = storedEntry("newer.txt", toBytes("newer"));
    newer.version = 29;
    Entry tooLarge = storedEntry("claims.bin", toBytes("tiny"));
    tooLarge.claimedSize = 4000;
    // The failing entries stand between good ones, so the walk also has to find its way past them.
    // The 300-character name exceeds the name limit, and A.TXT equals a.txt under the name rule,
    // so neither can be reached by name.
    const std::vector<Entry> entries = {storedEntry("a.txt", toBytes("alpha")),
                                        badCrc,
                                        storedEntry(std::string(300, 'x'), toBytes("hidden")),
                                        newer,
                                        tooLarge,
                                        storedEntry("A.TXT", toBytes("second of its name")),
                                        storedEntry("empty", {}),
                                        storedEntry("last.txt", toBytes("last"))};
    Bytes brokenHeader = buildArchive({storedEntry("a.txt", toBytes("alpha"))});
    // Offset 20 is the first byte of the file header's CRC: 7 bytes of marker and 13 of main
    // header come before it.
    brokenHeader[20] ^= 0xFF;
    Bytes subHeader = buildArchive({storedEntry("a.txt", toBytes("alpha"))});
    const Bytes subBlock = {0, 0, 0x77, 0, 0, 7, 0};
    subHeader.insert(subHeader.end(), subBlock.begin(), subBlock.end());
    const Bytes after = buildArchive({storedEntry("after.txt", toBytes("after"))});
    // Skipping 20 bytes drops the second archive's marker and main header, so only its file header
    // and data follow the 0x77 block.
    subHeader.insert(subHeader.end(), after.begin() + 20, after.end());
    const std::vector<std::pair<std::string, Bytes>> built = {
        {"every failure", buildArchive(entries)},
        {"every failure, solid", buildArchive(entries, {.solid = true})},
        {"broken header", brokenHeader},
        {"sub-header", subHeader},
        {"no archive", toBytes("not an archive at all")},
    };
    for (const auto& [label, bytes] : built) {
        const auto path = (dir.path() / (std::to_string(cases.size()) + ".rar")).string();
        writeFile(path, bytes);
        cases.push_back({label, path, ""});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label + " password \"" + c.password + "\"");
        const Walk walked = walk(c.path, c.password);
        std::vector<std::string> names;
        for (const WalkedEntry& entry : walked.entries) {
            SCOPED_TRACE(entry.name);
            if (entry.extracted)
                EXPECT_NE(walked.log.find("Extracted " + std::to_string(entry.data.size())),
                          std::string::npos);
            else
                EXPECT_NE(walked.log.find(entry.failure), std::string::npos) << walked.log;
            // Two kinds of names are left out. One of the full kRarMaxEntryName length may be the
            // head of a longer stored name, which the by-name call never matches (see
            // LongStoredNameIsSkipped). One equal to an earlier name but for case would get the
            // earlier entry instead, as the first match wins.
            if (entry.name.size() == kRarMaxEntryName ||
                std::find_if(names.begin(), names.end(), [&](const std::string& earlier) {
                    return strcasecmp(earlier.c_str(), entry.name.c_str()) == 0;
                }) != names.end())
                continue; // the by-name call cannot ask for it
            names.push_back(entry.name);
            const Extraction byName = extract(c.path, entry.name, c.password);
            // Both ways have to agree on success first; then either the bytes must be equal or the
            // walk's reason must turn up in the by-name log.
            ASSERT_EQ(byName.ok, entry.extracted) << byName.log;
            if (byName.ok)
                EXPECT_EQ(byName.bytes(), entry.data);
            else
                EXPECT_NE(byName.log.find(entry.failure), std::string::npos) << byName.log;
        }
        if (!walked.result.walked) {
            ASSERT_NE(walked.result.failure, nullptr);
            EXPECT_NE(walked.log.find(walked.result.failure), std::string::npos);
        }
    }
}

TEST(RarWalk, ReadsToTheEndOrSaysWhyNot) {
    struct Row {
        std::string label;
        Bytes archive;
        bool walked;
        const char* failure;
        std::size_t entries;
    };
    Bytes subHeader = buildArchive({storedEntry("a.txt", toBytes("alpha"))});
    const Bytes subBlock = {0, 0, 0x77, 0, 0, 7, 0};
    // The 0x77 block comes after a.txt, so one entry is delivered before the walk stops with a
    // failure.
    subHeader.insert(subHeader.end(), subBlock.begin(), subBlock.end());
    const std::vector<Row> rows = {
        {"two entries",
         buildArchive({storedEntry("a", toBytes("1")), storedEntry("b", toBytes("2"))}), true,
         nullptr, 2},
        {"no entries", buildArchive({}), true, nullptr, 0},
        {"sub-header", subHeader, false, "Sorry, sub-headers not supported.", 1},
        {"no archive", toBytes("plain text, not an archive"), false, "Not a RAR file", 0},
    };
    TempDir dir;
    const auto path = (dir.path() / "walk.rar").string();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        writeFile(path, row.archive);
        const Walk walked = walk(path);
        EXPECT_EQ(walked.result.walked, row.walked);
        EXPECT_STREQ(walked.result.failure, row.failure);
        EXPECT_EQ(walked.entries.size(), row.entries);
        // Headers only: the same entries, none of them tried.
        const Walk headers = walk(path, "", RarWalkMode::HeadersOnly);
        EXPECT_EQ(headers.result.walked, row.walked);
        // This has to be an ASSERT, as the loop below indexes headers.entries up to row.entries.
        ASSERT_EQ(headers.entries.size(), row.entries);
        for (std::size_t i = 0; i < row.entries; ++i) {
            EXPECT_EQ(headers.entries[i].name, walked.entries[i].name);
            EXPECT_FALSE(headers.entries[i].extracted);
            // An entry that wasn't tried has extracted false and an empty reason, so extracted
            // alone doesn't tell it from a failed one.
            EXPECT_EQ(headers.entries[i].failure, "");
        }
        EXPECT_EQ(headers.log.find("Extracted "), std::string::npos);
    }
    const Walk longPath = walk(std::string(kRarMaxArchivePath + 1, 'p'));
    EXPECT_FALSE(longPath.result.walked);
    EXPECT_STREQ(longPath.result.failure, "Archive path too long");
}

TEST(RarReader, NameRuleIgnoresCaseAndSlashKind) {
    const Bytes content = toBytes("gear");
    const Bytes archive = buildArchive(
        {storedEntry("other.3ds", toBytes("no")), storedEntry("DATA/OBJECTS/GEAR.3DS", content)});
    // An underscore or a backslash matches the slash of the stored name, but a space in place of
    // the dot doesn't match. Names one character short or long and the empty name fail too, so a
    // mere prefix never counts as a match.
    const struct {
        const char* wanted;
        bool matches;
    } rows[] = {
        {"data\\objects\\gear.3ds", true},  {"DATA/OBJECTS/GEAR.3DS", true},
        {"data_objects_gear.3ds", true},    {"Data/Objects\\Gear.3Ds", true},
        {"data\\objects\\gear.3d", false},  {"data\\objects\\gear.3dsx", false},
        {"data\\objects\\gear 3ds", false}, {"", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.wanted);
        const Extraction result = extractFrom(archive, row.wanted);
        if (row.matches)
            expectContent(result, content);
        else
            expectFailure(result, nullptr);
    }
}

TEST(RarReader, FirstOfTwoEqualNamesWins) {
    const Bytes archive = buildArchive(
        {storedEntry("same.txt", toBytes("first")), storedEntry("SAME.TXT", toBytes("second"))});
    expectContent(extractFrom(archive, "same.txt"), toBytes("first"));
}

TEST(RarReader, EmptyEntryGivesAZeroLengthBlock) {
    const Extraction result = extractFrom(buildArchive({storedEntry("empty", {})}), "empty");
    ASSERT_TRUE(result.ok) << result.log;
    // The size is 0 after a failure as well; the non-null block is what sets an empty entry apart.
    EXPECT_NE(result.data, nullptr);
    EXPECT_EQ(result.size, 0u);
}

TEST(RarReader, MarkersAndArchiveStarts) {
    const Bytes good = buildArchive({storedEntry("a.txt", toBytes("alpha"))});
    Bytes old = good;
    std::copy_n("RE~^", 4, old.begin());
    Bytes sfx = toBytes("MZ\x90");
    // Three bytes ahead of the marker are enough: it no longer stands at offset 0, and the reader
    // doesn't search for it further on.
    sfx.insert(sfx.end(), good.begin(), good.end());
    const std::string unknownLine = "unknown archive type (only plain RAR supported (normal and "
                                    "solid archives), SFX and Volumes are NOT supported!)";
    // Six bytes are one short of the marker, and 15 bytes hold the marker and 8 of the main
    // header's 13.
    const struct {
        const char* what;
        Bytes archive;
        std::string cause;
    } rows[] = {
        {"old RAR 1.4 marker", old, "Attention: format as OLD detected! Can't handel archive!"},
        {"self-extracting stub", sfx, unknownLine},
        {"six bytes", Bytes(good.begin(), good.begin() + 6), "Not a RAR file"},
        {"main header cut", Bytes(good.begin(), good.begin() + 15), "Not a RAR file"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const Extraction result = extractFrom(row.archive, "a.txt");
        expectFailure(result, row.cause.c_str());
        EXPECT_NE(result.log.find("Not a RAR file"), std::string::npos);
    }
    ArchiveOptions alternative;
    alternative.alternativeMarker = true;
    expectContent(
        extractFrom(buildArchive({storedEntry("a.txt", toBytes("alpha"))}, alternative), "a.txt"),
        toBytes("alpha"));
    expectFailure(extract("/nonexistent/archive.rar", "a.txt"), "Error opening file.");
}

// Headers with more after the name: the packed data starts at the header's end.
TEST(RarReader, DataStartsAfterTheWholeHeader) {
    Entry commented = storedEntry("note.txt", toBytes("noted"));
    commented.afterName = toBytes("\x0f\x00comment..");
    ArchiveOptions longMain;
    // The main header grows from 13 to 51 bytes, so the first file header begins at 7 + 51 = 58
    // instead of 20. A reader that assumed the usual size would land in the zero filling.
    longMain.mainHeaderExtra = 38;
    const Bytes archive = buildArchive({commented, storedEntry("b.txt", toBytes("bee"))}, longMain);
    expectContent(extractFrom(archive, "note.txt"), toBytes("noted"));
    // Reaching b.txt takes the first entry's whole header size plus its packed size; leaving out
    // the bytes after the name would land in the middle of a block.
    expectContent(extractFrom(archive, "b.txt"), toBytes("bee"));
}

TEST(RarReader, CrcMismatchFails) {
    Entry entry = storedEntry("a.txt", toBytes("alpha"));
    entry.packed = toBytes("alphA");
    expectFailure(extractFrom(buildArchive({entry}), "a.txt"), kCrcLine);
}

TEST(RarReader, BrokenHeaderCrcIsLoggedAndReadingGoesOn) {
    Bytes archive = buildArchive({storedEntry("a.txt", toBytes("alpha"))});
    archive[20] ^= 0xFF; // the file header's CRC
    // The damage is in the CRC field and not in the fields it covers, so name, sizes and data are
    // still good and the extraction can succeed despite the log line.
    const Extraction result = extractFrom(archive, "a.txt");
    expectContent(result, toBytes("alpha"));
    EXPECT_NE(result.log.find("file header broken"), std::string::npos);
}

TEST(RarReader, OtherBlocksAreSkippedAndSubHeadersRefused) {
    const Bytes plain = buildArchive({storedEntry("a.txt", toBytes("alpha"))});
    // Puts a block between the main header and the file header. In the comment block below, flag
    // 0x8000 announces a 4-byte data size after the 7 common bytes, hence a header size of 11; the
    // reader must pass 11 + 3 = 14 bytes to reach a.txt.
    const auto withBlockBefore = [&](Bytes block) {
        Bytes archive = plain;
        archive.insert(archive.begin() + 20, block.begin(), block.end());
        return archive;
    };
    // A comment block (0x75) carrying 3 data bytes, then the file header.
    expectContent(
        extractFrom(withBlockBefore({0, 0, 0x75, 0x00, 0x80, 11, 0, 3, 0, 0, 0, 1, 2, 3}), "a.txt"),
        toBytes("alpha"));
    // The refusal ends the search, although a.txt stands right behind the block.
    expectFailure(extractFrom(withBlockBefore({0, 0, 0x77, 0, 0, 7, 0}), "a.txt"),
                  "Sorry, sub-headers not supported.");
    // A header size below 7 ends the walk.
    expectFailure(extractFrom(withBlockBefore({0, 0, 0x7A, 0, 0, 6, 0}), "a.txt"), nullptr);
}

TEST(RarReader, VersionNeededMustBe13To20) {
    // 12 and 21 sit just outside the accepted range, 13 and 20 on its edges. The data is the same
    // in each case, so the version alone decides.
    for (const std::uint8_t version : {12, 13, 20, 21, 29}) {
        SCOPED_TRACE(int{version});
        Entry entry = storedEntry("a.txt", toBytes("alpha"));
        entry.version = version;
        const Extraction result = extractFrom(buildArchive({entry}), "a.txt");
        if (version >= 13 && version <= 20)
            expectContent(result, toBytes("alpha"));
        else
            expectFailure(result, "unknown compression method");
    }
}

// Entries encrypted the RAR 1.5 way are passed on as they stand, and each read says so.
TEST(RarReader, OldEncryptionIsNotDecrypted) {
    Entry entry = storedEntry("a.txt", toBytes("alpha"));
    // Flag 0x0004 marks the entry as encrypted, and version 15 selects the old scheme. The packed
    // bytes are really plain, so passing them on untouched satisfies the CRC.
    entry.flags = 0x0004;
    entry.version = 15;
    const Extraction withPassword = extractFrom(buildArchive({entry}), "a.txt", "secret");
    expectContent(withPassword, toBytes("alpha"));
    EXPECT_NE(withPassword.log.find("Old Crypt() not supported!"), std::string::npos);
    const Extraction without = extractFrom(buildArchive({entry}), "a.txt", "");
    expectContent(without, toBytes("alpha"));
    EXPECT_EQ(without.log.find("Old Crypt()"), std::string::npos);
}

TEST(RarReader, TextsLongerThanTheBuffersFailCleanly) {
    const std::string longest(kRarMaxEntryName, 'n');
    const Bytes archive = buildArchive({storedEntry(longest, toBytes("long"))});
    expectContent(extractFrom(archive, longest), toBytes("long"));
    expectFailure(extractFrom(archive, longest + "n"), "Entry name too long");
    expectFailure(extract(std::string(kRarMaxArchivePath + 1, 'p'), "a.txt"),
                  "Archive path too long");
    const std::string password(kRarMaxPassword + 1, 'w');
    const Extraction tooLong = extractFrom(archive, longest, password.c_str());
    expectFailure(tooLong, "Password too long");
    // The refused password must not reach the log, not even its first 16 characters, so a message
    // quoting a shortened form would fail here too.
    EXPECT_EQ(tooLong.log.find(password.substr(0, 16)), std::string::npos);
    expectContent(extractFrom(archive, longest, std::string(kRarMaxPassword, 'w').c_str()),
                  toBytes("long"));
}

// A stored name longer than the name buffer never matches, is logged, and
// the walk goes on from the header size.
TEST(RarReader, LongStoredNameIsSkipped) {
    const std::string longName(300, 'x');
    const Bytes archive = buildArchive(
        {storedEntry(longName, toBytes("hidden")), storedEntry("after.txt", toBytes("after"))});
    const Extraction result = extractFrom(archive, "after.txt");
    expectContent(result, toBytes("after"));
    EXPECT_NE(result.log.find("file header broken"), std::string::npos);
    // Asking for the part of the name that fits the limit must not match either, or a cut name
    // could stand in for another entry.
    expectFailure(extractFrom(archive, longName.substr(0, kRarMaxEntryName)), nullptr);
}

// A cut archive can no longer hold what its header claims: the entry fails
// before its block is allocated.
TEST(RarReader, TruncatedStoredEntryFails) {
    const Bytes content(1000, 'z');
    const Bytes archive = buildArchive({storedEntry("z.bin", content)});
    // The header still claims 1000 packed bytes, but 990 are left.
    expectFailure(extractFrom(Bytes(archive.begin(), archive.end() - 10), "z.bin"),
                  "Entry claims more bytes than its packed data can hold");
    // The file header runs from offset 20 to 57, 32 bytes plus the 5 of the name, so a cut at 40
    // goes through the header itself.
    expectFailure(extractFrom(Bytes(archive.begin(), archive.begin() + 40), "z.bin"), nullptr);
}

// Whatever single byte is damaged and wherever the archive is cut, the
// extractor either gives the right bytes or fails; the sanitizer builds check
// that it never reads or writes outside its buffers.
TEST(RarReader, DamagedAndCutArchivesNeverMisbehave) {
    RarStream stream;
    // The nine main symbols get codes of 4 bits, the three distances 2 bits and the two lengths 1
    // bit. Main symbols 269 and 290, distance 20 and length 0 aren't written to the stream, but
    // damaged bits can decode into them.
    const HuffmanCode main = makeCode(298, {'a', 'b', 'c', 256, 257, 261, 269, 271, 290});
    const HuffmanCode dist = makeCode(48, {0, 3, 20});
    const HuffmanCode length = makeCode(28, {0, 5});
    stream.lzTables(main, dist, length);
    for (const std::uint32_t s : {'a', 'b', 'c'})
        stream.symbol(main, s);
    stream.symbol(main, 271); // length 4
    stream.symbol(dist, 3);   // distance 4 reaches back into the zeroed window
    // A short match of length 2; the 2 extra bits hold 2, which means distance 3.
    stream.symbol(main, 261);
    stream.bits(2, 2);
    // Repeats the last match, 2 bytes from distance 3.
    stream.symbol(main, 256);
    // Takes up an earlier distance, here 3, with a new length: length symbol 5 gives 7 bytes.
    stream.symbol(main, 257);
    stream.symbol(length, 5);
    Entry entry;
    entry.name = "x";
    entry.method = 0x33;
    entry.packed = stream.finish();
    // The same steps worked out by hand: abc, then a zero and abc, then ab, ca and bcabcab, 18
    // bytes in all. The last match is longer than its distance, so it copies bytes it has just
    // written.
    entry.content =
        Expected().literal("abc").match(4, 4).match(2, 3).match(2, 3).match(7, 3).bytes();
    const Bytes archive = buildArchive({entry});
    // The undamaged archive has to work first, or a reader that fails on everything would pass the
    // loops below. This call also sets up the log folder, which the direct calls below don't do
    // themselves.
    expectContent(extractFrom(archive, "x"), entry.content);
    TempDir dir;
    const auto path = (dir.path() / "damaged.rar").string();
    for (std::size_t i = 0; i < archive.size(); ++i) {
        for (const std::uint8_t flip : {0x01, 0x80, 0xFF}) {
            Bytes damaged = archive;
            damaged[i] ^= flip;
            writeFile(path, damaged);
            FileBlock data;
            std::uint32_t size = 0;
            // Failing is allowed, and so is succeeding, as with damage to a header's CRC field; a
            // success with other bytes is an error.
            if (rar_extract_to_memory(data, size, "x", path.c_str(), "") != 0) {
                EXPECT_EQ(Bytes(data.get(), data.get() + size), entry.content) << "byte " << i;
            }
        }
        // i is the number of bytes kept, from an empty file to one byte short of the whole. No cut
        // may succeed, since the packed data runs to the end of the archive.
        writeFile(path, Bytes(archive.begin(), archive.begin() + static_cast<std::ptrdiff_t>(i)));
        FileBlock data;
        std::uint32_t size = 0;
        EXPECT_EQ(rar_extract_to_memory(data, size, "x", path.c_str(), ""), 0) << "cut at " << i;
    }
}

} // namespace
