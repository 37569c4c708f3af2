// Round trips: archives made by our writer, read back by our extractor through
// both of its decoders.
#include "tests/rarwriter/ArchiveFile.h"
#include "tests/rarwriter/SampleData.h"
#include "tests/support/DecodeLoops.h"
#include "tools/lib/rarwriter/RarWriter.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// The callback both stores and returns the extraction result, so the helper can compare the loops
// while the caller still gets the bytes. What comes back is the result of the callback's last run;
// nullopt means the entry could not be extracted.
std::optional<Bytes> extractWithBothLoops(const std::filesystem::path& archive,
                                          const std::string& name,
                                          const std::string& password = "") {
    std::optional<Bytes> result;
    expectDecodeLoopsAgree([&] {
        result = extractEntry(archive, name, password);
        return result;
    });
    return result;
}

// One entry to pack and what the writer's report must say about it. An entry listed without
// options takes the defaults of RarEntryOptions, which differs from asking for kLz or kStored.
struct TestEntry {
    std::string name;
    Bytes data;
    RarEntryOptions options{};
    int minTables = 0;  // the entry must change its code tables this often at least
    int maxTables = -1; // ...and at most this often, when not -1
};

// One archive and the entries to read back from it. The entries come from a function because
// cases() runs when the suite is registered: the sample data, megabytes in some cases, is then
// built only by the test that needs it. The numbers in extract are positions in the list that
// function returns.
struct RoundTripCase {
    std::string label;
    RarArchiveOptions archive;
    std::function<std::vector<TestEntry>()> entries;
    std::vector<int> extract; // entries read back; all when empty
};

// The 0 is the channel count: these entries are coded without audio, whatever their data looks
// like.
const RarEntryOptions kStored{RarMethod::Stored, 0};
const RarEntryOptions kLz{RarMethod::Compressed, 0};

// Asks for a fixed number of interleaved channels; the test then expects the writer to report
// exactly that number.
RarEntryOptions audio(int channels) {
    return {RarMethod::Compressed, channels};
}

// The members are given in the order marker, solid flag, password. An empty password leaves the
// archive unencrypted.
RarArchiveOptions solid(std::string password = "") {
    return {RarMarker::Rar, true, std::move(password)};
}

RarArchiveOptions encrypted(std::string password) {
    return {RarMarker::Rar, false, std::move(password)};
}

// Every byte value once, rising or falling: the falling run repeats no pair of the rising
// one, so it codes as literals only.
Bytes byteRun(bool rising) {
    Bytes out(256);
    for (int i = 0; i < 256; ++i) {
        // For i = 3 the rising run holds 3 and the falling run 252.
        out[i] = static_cast<std::uint8_t>(rising ? i : 255 - i);
    }
    return out;
}

// Literals whose counts grow like Fibonacci numbers: an unlimited Huffman code for them
// would need more than 15 bits.
Bytes skewedLiterals() {
    // Symbol k appears as often as the Fibonacci number k + 1: 1, 1, 2, 3, 5 and so on up to 6765
    // for the twentieth, 17710 bytes in all. A plain Huffman code for these counts alone
    // degenerates into a chain whose rarest two symbols take 19 bits, so the writer has to limit
    // the lengths.
    Bytes out;
    std::uint32_t a = 1;
    std::uint32_t b = 1;
    for (int symbol = 0; symbol < 20; ++symbol) {
        out.insert(out.end(), a, static_cast<std::uint8_t>(symbol * 7));
        const std::uint32_t next = a + b;
        a = b;
        b = next;
    }
    // A fixed shuffle, so matches do not swallow the runs.
    std::uint32_t state = 12345;
    // Shuffles from the end down, swapping each byte with one at or before it, so the counts stay
    // as they are. The low eight bits of the state are dropped because they repeat with a short
    // period in a generator of this kind. The start at size() - 1 relies on the buffer not being
    // empty.
    for (std::size_t i = out.size() - 1; i > 0; --i) {
        state = state * 1103515245u + 12345u;
        std::swap(out[i], out[(state >> 8) % (i + 1)]);
    }
    return out;
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

// Three MiB with repeats 900 KiB back, so matches reach across the window's wrap.
Bytes windowWrapping() {
    // The same noise lies at offsets 0, 900 KiB and 1800 KiB. Random bytes offer next to nothing
    // to match nearby, so packing the second and third copy well takes matches that reach 900 KiB
    // back. The parts make 2100 KiB, and the resize adds 972 KiB of 'x'.
    const Bytes noise = sampleRandom(300 * 1024, 7);
    const Bytes text = sampleText(600 * 1024, 8);
    Bytes out = concat({noise, text, noise, sampleText(600 * 1024, 9), noise});
    out.resize(3 * 1024 * 1024, 'x');
    return out;
}

std::vector<RoundTripCase> cases() {
    const std::string pw16 = "sixteen-chars-pw";
    const std::string pw17 = "seventeen-chars-p";
    return {
        {"EmptyStored",
         {},
         [] {
             return std::vector<TestEntry>{{"empty.bin", {}, kStored}};
         },
         {}},
        {"EmptyCompressed",
         {},
         [] {
             return std::vector<TestEntry>{{"empty.bin", {}, kLz}};
         },
         {}},
        {"OneByteStored",
         {},
         [] {
             return std::vector<TestEntry>{{"b", {0x5A}, kStored}};
         },
         {}},
        {"OneByteCompressed",
         {},
         [] {
             return std::vector<TestEntry>{{"b", {0x5A}, kLz}};
         },
         {}},
        {"TextStoredAndCompressed",
         {},
         [] {
             return std::vector<TestEntry>{{"data\\a.txt", sampleText(20000), kStored},
                                           {"data\\b.txt", sampleText(20000), kLz}};
         },
         {}},
        {"ImagePixels",
         {},
         [] {
             return std::vector<TestEntry>{{"data\\textures\\noise.tga", sampleTga(128, 96)}};
         },
         {}},
        {"RandomBytes",
         {},
         [] {
             return std::vector<TestEntry>{{"r1", sampleRandom(65536), kLz},
                                           {"r2", sampleRandom(5000, 11), kStored}};
         },
         {}},
        {"SkewedCountsNeedTheLengthLimit",
         {},
         [] {
             return std::vector<TestEntry>{{"skewed.bin", skewedLiterals(), kLz}};
         },
         {}},
        {"ThreeMiBWrapsTheWindow",
         {},
         [] {
             return std::vector<TestEntry>{{"big.bin", windowWrapping(), kLz}};
         },
         {}},
        {"LongRunOfOneByte",
         {},
         [] {
             return std::vector<TestEntry>{{"zeros.bin", Bytes(3 << 20, 0), kLz}};
         },
         {}},
        {"SolidThirdEntryAlone",
         solid(),
         [] {
             return std::vector<TestEntry>{{"one.txt", sampleText(30000, 1), kLz},
                                           {"two.tga", sampleTga(64, 64), kLz},
                                           {"three.txt", sampleText(30000, 1), kLz}};
         },
         {2}},
        {"SolidWithEmptyAndStoredEntries",
         solid(),
         [] {
             return std::vector<TestEntry>{{"one.txt", sampleText(5000, 1), kLz},
                                           {"gap", {}, kLz},
                                           {"plain", sampleText(700, 3), kStored},
                                           {"four.txt", sampleText(5000, 1), kLz}};
         },
         {3}},
        // The second entry is decoded with the tables the first one left in force.
        {"SolidEntryOnInheritedTables",
         solid(),
         [] {
             return std::vector<TestEntry>{{"up.bin", byteRun(true), kLz},
                                           {"down.bin", byteRun(false), kLz, 0, 0}};
         },
         {1}},
        {"AudioOneChannel",
         {},
         [] {
             return std::vector<TestEntry>{{"mono.raw", sampleAudio(1, 40000), audio(1)}};
         },
         {}},
        {"AudioTwoChannels",
         {},
         [] {
             return std::vector<TestEntry>{{"stereo.raw", sampleAudio(2, 30000), audio(2)}};
         },
         {}},
        {"AudioFourChannels",
         {},
         [] {
             return std::vector<TestEntry>{{"quad.raw", sampleAudio(4, 20001), audio(4)}};
         },
         {}},
        {"AudioChosenAutomatically",
         {},
         [] {
             return std::vector<TestEntry>{{"auto.raw", sampleAudio(2, 30000)}};
         },
         {}},
        // Channel counters that end mid-frame, LZ between audio, and a counter past the
        // next entry's channel count: the state runs on through all of it.
        {"SolidAudioAndLzMixed",
         solid(),
         [] {
             return std::vector<TestEntry>{{"quad.raw", sampleAudio(4, 5000), audio(4)},
                                           {"odd.raw", sampleAudio(1, 4003), audio(4)},
                                           {"text.txt", sampleText(8000), kLz},
                                           {"stereo.raw", sampleAudio(1, 3001), audio(2)},
                                           {"quad2.raw", sampleAudio(4, 3000, 9), audio(4)}};
         },
         {4}},
        // An empty entry after one that stops the channel counter inside a frame.
        {"SolidAudioEmptyEntryAfterAFrameCutShort",
         solid(),
         [] {
             return std::vector<TestEntry>{
                 {"a1", {'o'}, audio(3)}, {"a2", {}, audio(3)}, {"b", {'3', 't'}, audio(3)}};
         },
         {}},
        {"TableChangeMidEntry",
         {},
         [] {
             return std::vector<TestEntry>{
                 {"mixed.bin",
                  concat({sampleText(65536, 4), sampleRandom(65536, 5), sampleText(65536, 6)}), kLz,
                  2},
                 {"mixed-audio.raw",
                  concat(
                      {sampleAudio(2, 40000, 1), sampleRandom(60000, 5), sampleAudio(2, 40000, 2)}),
                  audio(2), 2}};
         },
         {}},
        {"EncryptedOneCharPassword",
         encrypted("x"),
         [] {
             return std::vector<TestEntry>{{"secret.txt", sampleText(3000), kLz},
                                           {"plain.bin", sampleRandom(1001), kStored}};
         },
         {}},
        {"EncryptedSixteenCharPassword",
         encrypted(pw16),
         [] {
             return std::vector<TestEntry>{{"secret.txt", sampleText(3000), kLz},
                                           {"odd.bin", sampleRandom(17), kStored}};
         },
         {}},
        {"EncryptedSeventeenCharPasswordSolid",
         solid(pw17),
         [] {
             return std::vector<TestEntry>{{"one.txt", sampleText(9000, 1), kLz},
                                           {"two.raw", sampleAudio(2, 3000), audio(2)},
                                           {"three.txt", sampleText(9000, 2), kLz}};
         },
         {2}},
        {"QorvikMarker",
         {RarMarker::Qorvik, false, ""},
         [] {
             return std::vector<TestEntry>{{"data\\objects\\gear.3ds", sampleGeometry(500)},
                                           {"data\\note.txt", sampleText(100), kStored}};
         },
         {}},
    };
}

// GoogleTest finds this by its name and the parameter's type, and prints the label instead of a
// dump of the struct's bytes.
void PrintTo(const RoundTripCase& c, std::ostream* out) {
    *out << c.label;
}

class RoundTrip : public testing::TestWithParam<RoundTripCase> {};

TEST_P(RoundTrip, ExtractorReturnsWhatWasWritten) {
    const RoundTripCase& c = GetParam();
    const std::vector<TestEntry> entries = c.entries();
    RarWriter writer(c.archive);
    for (const TestEntry& e : entries) {
        const RarEntryReport report = writer.add(e.name, e.data, e.options);
        EXPECT_GE(report.tableCount, e.minTables) << e.name;
        if (e.maxTables >= 0) {
            EXPECT_LE(report.tableCount, e.maxTables) << e.name;
        }
        if (e.options.method == RarMethod::Compressed && e.options.audioChannels > 0 &&
            !e.data.empty()) {
            EXPECT_EQ(report.audioChannels, e.options.audioChannels) << e.name;
        }
        if (e.options.audioChannels == kRarAudioAuto && e.name.ends_with(".raw")) {
            EXPECT_GT(report.audioChannels, 0) << e.name << " should be coded as audio";
        }
    }
    const ScratchFile file(c.label);
    file.write(writer.bytes());

    std::vector<int> wanted = c.extract;
    if (wanted.empty()) {
        for (std::size_t i = 0; i < entries.size(); ++i) {
            wanted.push_back(static_cast<int>(i));
        }
    }
    for (int i : wanted) {
        const TestEntry& e = entries[i];
        const std::optional<Bytes> got =
            extractWithBothLoops(file.path(), e.name, c.archive.password);
        ASSERT_TRUE(got.has_value()) << e.name;
        ASSERT_EQ(got->size(), e.data.size()) << e.name;
        EXPECT_TRUE(*got == e.data) << e.name << " differs";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, RoundTrip, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<RoundTripCase>& info) {
                             return info.param.label;
                         });

// A table change may come between any two samples of a block of three-channel rounds, and
// in a solid archive the first entry's length decides where the second entry's fall: every
// length of one such block, so that a change comes after the first channel's last sample of
// its block too.
TEST(RarWriter, SolidAudioTableChangesAtEveryPlaceOfABlock) {
    constexpr std::size_t kBlockOfRounds = 3 * 32;
    const Bytes tail =
        concat({sampleAudio(3, 4000, 1), sampleRandom(12000, 5), sampleAudio(3, 4000, 2)});
    for (std::size_t lead = 1000; lead < 1000 + kBlockOfRounds; ++lead) {
        RarWriter writer(solid());
        writer.add("lead.raw", sampleAudio(1, lead), audio(3));
        EXPECT_GE(writer.add("tail.raw", tail, audio(3)).tableCount, 2);
        const ScratchFile file("solid-audio-" + std::to_string(lead));
        file.write(writer.bytes());
        const std::optional<Bytes> got = extractWithBothLoops(file.path(), "tail.raw");
        ASSERT_TRUE(got.has_value()) << "lead of " << lead;
        EXPECT_TRUE(*got == tail) << "lead of " << lead;
    }
}

// Empty entries and entries of one to three bytes between longer ones, which leave the audio
// channel counter inside a frame, under every entry option in normal, solid and encrypted
// archives; the last row mixes the options from entry to entry.
TEST(RarWriter, TinyAndEmptyEntriesBetweenLongerOnesUnderEveryOption) {
    const std::vector<std::size_t> sizes = {1001, 1, 0, 2, 3000, 0, 3, 2, 0,   0, 501, 1,
                                            0,    2, 1, 0, 3,    1, 0, 2, 700, 2, 0,   1};
    std::vector<RarEntryOptions> entryOptions = {kStored, kLz, {RarMethod::Smallest, 0}};
    for (int channels = 1; channels <= 4; ++channels) {
        entryOptions.push_back(audio(channels));
        entryOptions.push_back({RarMethod::Smallest, channels});
    }
    entryOptions.push_back({RarMethod::Compressed, kRarAudioAuto});
    const std::vector<RarArchiveOptions> archives = {{}, solid(), encrypted("x"), solid("pw")};
    for (const RarArchiveOptions& archive : archives) {
        for (std::size_t row = 0; row <= entryOptions.size(); ++row) {
            RarWriter writer(archive);
            std::vector<Bytes> data;
            for (std::size_t i = 0; i < sizes.size(); ++i) {
                const RarEntryOptions& options =
                    entryOptions[row < entryOptions.size() ? row : i % entryOptions.size()];
                data.push_back(i % 2 ? sampleText(sizes[i], static_cast<std::uint32_t>(i))
                                     : sampleAudio(1, sizes[i], static_cast<std::uint32_t>(i)));
                writer.add("e" + std::to_string(i), data.back(), options);
            }
            const std::string label = std::string(archive.solid ? "solid" : "normal") +
                                      (archive.password.empty() ? "" : " encrypted") + ", row " +
                                      std::to_string(row);
            const ScratchFile file("tiny-entries");
            file.write(writer.bytes());
            for (std::size_t i = 0; i < sizes.size(); ++i) {
                const std::optional<Bytes> got =
                    extractWithBothLoops(file.path(), "e" + std::to_string(i), archive.password);
                ASSERT_TRUE(got.has_value()) << label << ", entry " << i;
                EXPECT_TRUE(*got == data[i]) << label << ", entry " << i;
            }
        }
    }
}

// Compares two whole archives, solid and encrypted, so a clock time or a random value in the
// output would make it fail.
TEST(RarWriter, SameInputGivesSameBytes) {
    auto build = [] {
        RarWriter writer(solid("pw"));
        writer.add("a.txt", sampleText(50000));
        writer.add("b.raw", sampleAudio(2, 10000));
        writer.add("c.tga", sampleTga(64, 64), kStored);
        // The lambda's deduced return type is a plain value, so the bytes are copied out before
        // the writer goes away.
        return writer.bytes();
    };
    EXPECT_EQ(build(), build());
}

TEST(RarWriter, CompressesBetterThanStoring) {
    RarWriter writer;
    const Bytes text = sampleText(100000);
    const RarEntryReport report = writer.add("a.txt", text);
    // For 100000 bytes of text the packed size must stay below 50000.
    EXPECT_LT(report.packedSize, text.size() / 2);
}

// A wrong and an empty password must both give no result. The last line reads the same file with
// the right one, which shows that the password made the difference and not a damaged archive.
TEST(RarWriter, WrongPasswordFailsTheCheck) {
    RarWriter writer(encrypted("right"));
    writer.add("a.txt", sampleText(2000));
    const ScratchFile file("wrong-password");
    file.write(writer.bytes());
    EXPECT_FALSE(extractWithBothLoops(file.path(), "a.txt", "wrong").has_value());
    EXPECT_FALSE(extractWithBothLoops(file.path(), "a.txt", "").has_value());
    EXPECT_TRUE(extractWithBothLoops(file.path(), "a.txt", "right").has_value());
}

// Walks the limits from both sides: a name of 260 characters is refused and one of 259 taken. The
// name with a zero byte needs its explicit length, or the string would end after "a".
TEST(RarWriter, RefusesWhatTheExtractorCannotHold) {
    RarWriter writer;
    const Bytes data = {1, 2, 3};
    EXPECT_THROW(writer.add("", data), RarWriteError);
    EXPECT_THROW(writer.add(std::string(260, 'n'), data), RarWriteError);
    EXPECT_THROW(writer.add(std::string("a\0b", 3), data), RarWriteError);
    EXPECT_THROW(writer.add("a", data, {RarMethod::Compressed, 5}), RarWriteError);
    EXPECT_NO_THROW(writer.add(std::string(259, 'n'), data));
    // The password is checked by the constructor, before any entry is added.
    EXPECT_THROW(RarWriter(encrypted(std::string(255, 'p'))), RarWriteError);
}

} // namespace
