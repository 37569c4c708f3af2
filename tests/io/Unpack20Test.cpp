// The RAR 2.0 decompressor on hand-built bit streams: each case codes a few
// symbols whose meaning is fixed by the format and checks the exact bytes.
#include "demo_engine/io/rar20format.h"
#include "tests/io/RarFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <numeric>

using namespace rarfixture;
using namespace rarformat;

namespace {

Entry packedEntry(std::string name, Bytes packed, Bytes content, std::uint16_t flags = 0) {
    Entry entry;
    entry.name = std::move(name);
    entry.method = 0x33;
    entry.packed = std::move(packed);
    entry.content = std::move(content);
    entry.flags = flags;
    return entry;
}

void expectExtracts(const Bytes& packed, const Bytes& content) {
    const Extraction result = extractFrom(buildArchive({packedEntry("e", packed, content)}), "e");
    ASSERT_TRUE(result.ok) << result.log;
    EXPECT_EQ(result.bytes(), content);
}

// The codes of the LZ cases: literals a to h and every command the cases use.
struct LzCodes {
    HuffmanCode main = makeCode(298, {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 256, 257, 258, 259,
                                      260, 261, 262, 269, 270, 277, 278});
    HuffmanCode dist = makeCode(48, {0, 2, 25, 36, 47});
    HuffmanCode length = makeCode(28, {0, 3});
};

struct LzCase {
    const char* what;
    std::function<void(RarStream&, const LzCodes&)> code;
    Bytes content;
};

void literals(RarStream& s, const LzCodes& c, std::string_view text) {
    for (const char ch : text)
        s.symbol(c.main, static_cast<std::uint8_t>(ch));
}

// Four short matches with the distances 1, 2, 3 and 4, newest last.
void fourDistances(RarStream& s, const LzCodes& c) {
    literals(s, c, "abcdefgh");
    for (std::uint32_t extra = 0; extra < 4; ++extra) {
        s.symbol(c.main, 261); // short match, distance 1 + 2 extra bits
        s.bits(extra, 2);
    }
}

Expected afterFourDistances() {
    return Expected().literal("abcdefgh").match(2, 1).match(2, 2).match(2, 3).match(2, 4);
}

TEST(RarUnpack20, LzCommands) {
    const LzCase cases[] = {
        {"distance 1 with length 10 repeats the last byte",
         [](RarStream& s, const LzCodes& c) {
             literals(s, c, "a");
             s.symbol(c.main, 277); // length class 7: 7 + 3
             s.symbol(c.dist, 0);   // distance 1
         },
         Expected().literal("a").match(10, 1).bytes()},
        {"256 after a length-2 match repeats it and records its distance again",
         [](RarStream& s, const LzCodes& c) {
             literals(s, c, "abc");
             s.symbol(c.main, 270); // length 3
             s.symbol(c.dist, 2);   // distance 3
             s.symbol(c.main, 261); // short match, distance 1 + 1
             s.bits(1, 2);
             s.symbol(c.main, 256);
             // Third newest is the first match only if 256 recorded a distance.
             s.symbol(c.main, 259);
             s.symbol(c.length, 0);
         },
         Expected().literal("abc").match(3, 3).match(2, 2).match(2, 2).match(2, 3).bytes()},
        {"257 takes the newest recent distance",
         [](RarStream& s, const LzCodes& c) {
             fourDistances(s, c);
             s.symbol(c.main, 257);
             s.symbol(c.length, 3); // length 3 + 2
         },
         afterFourDistances().match(5, 4).bytes()},
        {"260 takes the oldest recent distance",
         [](RarStream& s, const LzCodes& c) {
             fourDistances(s, c);
             s.symbol(c.main, 260);
             s.symbol(c.length, 3);
         },
         afterFourDistances().match(5, 1).bytes()},
        {"recent distances of 0x101 and more are one longer",
         [](RarStream& s, const LzCodes& c) {
             s.symbol(c.main, 278); // length class 8: 8 + 3 + 1 extra bit
             s.bits(0, 1);
             s.symbol(c.dist, 36); // distance 262145 + 16 extra bits: two longer
             s.bits(0, 16);
             s.symbol(c.main, 262); // short match, distance 5 + 2 extra bits
             s.bits(3, 2);
             s.symbol(c.main, 258); // the far distance again: 2 + 3 longer
             s.symbol(c.length, 0);
         },
         Expected().match(13, 262145).match(2, 8).match(5, 262145).bytes()},
        {"new matches reaching 0x2000 back are one longer",
         [](RarStream& s, const LzCodes& c) {
             literals(s, c, "h");
             s.symbol(c.main, 270);
             s.symbol(c.dist, 25); // 6145 + 11 extra bits
             s.bits(2046, 11);     // 8191: as coded
             s.symbol(c.main, 270);
             s.symbol(c.dist, 25);
             s.bits(2047, 11); // 8192: one longer
         },
         Expected().literal("h").match(3, 8191).match(4, 8192).bytes()},
        {"a distance just short of the window reads the bytes ahead, as the window wraps",
         [](RarStream& s, const LzCodes& c) {
             literals(s, c, "abc");
             s.symbol(c.main, 277); // length 10, two more for the distance
             s.symbol(c.dist, 47);  // 983041 + 16 extra bits
             s.bits(65534, 16);     // 1048575: one byte ahead
         },
         Expected().literal("abc").match(12, 1048575).bytes()},
    };
    for (const LzCase& test : cases) {
        SCOPED_TRACE(test.what);
        const LzCodes codes;
        RarStream stream;
        stream.lzTables(codes.main, codes.dist, codes.length);
        test.code(stream, codes);
        expectExtracts(stream.finish(), test.content);
    }
}

// A long match of a length from 3 on, at a distance below 0x2000 (which adds nothing to it).
void longMatch(RarStream& s, const LzCodes& c, std::uint32_t length, std::uint32_t distance) {
    std::uint32_t index = 0;
    while (index + 1 < kLengthBase.size() && kLengthBase[index + 1] + 3u <= length)
        ++index;
    s.symbol(c.main, kMatchSymbol + index);
    s.bits(length - kLengthBase[index] - 3, kLengthExtra[index]);
    std::uint32_t slot = 0;
    while (kDistBase[slot + 1] + 1 <= distance)
        ++slot;
    s.symbol(c.dist, slot);
    s.bits(distance - kDistBase[slot] - 1, kDistExtra[slot]);
}

// Matches of every length from 3 to 40 at every distance from 1 to 40: the copies that take
// chunks from both ends of a match meet the byte-wise ones where source and target just
// touch or overlap.
TEST(RarUnpack20, MatchesOfEveryShortLengthAndDistance) {
    std::vector<std::uint32_t> mainSymbols{'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
    for (std::uint32_t symbol = kMatchSymbol; symbol <= kMatchSymbol + 16; ++symbol)
        mainSymbols.push_back(symbol);
    std::vector<std::uint32_t> distSymbols(11);
    std::iota(distSymbols.begin(), distSymbols.end(), 0);
    LzCodes codes;
    codes.main = makeCode(298, mainSymbols);
    codes.dist = makeCode(48, distSymbols);
    RarStream stream;
    stream.lzTables(codes.main, codes.dist, codes.length);
    const std::string start = "abcdefghhgfedcbaabcdefghhgfedcbaabcdefgh";
    literals(stream, codes, start);
    Expected expected;
    expected.literal(start);
    for (std::uint32_t length = 3; length <= 40; ++length) {
        for (std::uint32_t distance = 1; distance <= 40; ++distance) {
            longMatch(stream, codes, length, distance);
            expected.match(length, distance);
            // A literal between the matches, so that no two copies repeat one pattern.
            literals(stream, codes, std::string(1, static_cast<char>('a' + length % 8)));
            expected.literal(std::string(1, static_cast<char>('a' + length % 8)));
        }
    }
    expectExtracts(stream.finish(), expected.bytes());
}

// Codes of every length from 1 to 15, and a code that no symbol has.
TEST(RarUnpack20, CodeLengthsOneToFifteen) {
    std::vector<std::uint8_t> lengths(298, 0);
    const std::string letters = "abcdefghijklmno";
    for (std::size_t i = 0; i < letters.size(); ++i) // 1, 2, ..., 14, 15, 15: complete
        lengths[static_cast<std::uint8_t>(letters[i])] = static_cast<std::uint8_t>(i + 1);
    lengths['p'] = 15;
    const HuffmanCode main = codeOfLengths(lengths);
    RarStream stream;
    stream.lzTables(main, makeCode(48, {0}), makeCode(28, {0}));
    for (const char c : std::string("ponmlkjihgfedcbaa"))
        stream.symbol(main, static_cast<std::uint8_t>(c));
    expectExtracts(stream.finish(), toBytes("ponmlkjihgfedcbaa"));

    // "00", "01" and "10" are in use: "11..." takes all 15 bits and, lying
    // past the symbols, decodes as the first of them.
    const HuffmanCode partial = makeCode(298, {'a', 'b', 'c'});
    RarStream damaged;
    damaged.lzTables(partial, makeCode(48, {0}), makeCode(28, {0}));
    damaged.symbol(partial, 'a');
    damaged.bits(0x7FFF, 15);
    damaged.symbol(partial, 'b');
    expectExtracts(damaged.finish(), toBytes("aab"));
}

// A table change in the middle of an entry, with the new lengths coded
// relative to the old ones (bit 14 set) or on their own (clear).
TEST(RarUnpack20, TableChangeRelativeOrAbsolute) {
    const HuffmanCode first = makeCode(298, {'a', 'b', 'c', 269});
    const HuffmanCode second = makeCode(298, {'w', 'x', 'y', 'z', 'a', 269, 270});
    const HuffmanCode dist = makeCode(48, {0});
    const HuffmanCode length = makeCode(28, {0});
    for (const bool relative : {true, false}) {
        SCOPED_TRACE(relative ? "bit 14 set" : "bit 14 clear");
        RarStream stream;
        stream.lzTables(first, dist, length);
        for (const std::uint32_t s : std::initializer_list<std::uint32_t>{'a', 'b', 'c', 269})
            stream.symbol(first, s);
        stream.lzTables(second, dist, length, relative);
        for (const std::uint32_t s : std::initializer_list<std::uint32_t>{'z', 'y', 'a', 270})
            stream.symbol(second, s);
        stream.symbol(dist, 0);
        expectExtracts(stream.finish(), Expected().literal("abczya").match(3, 1).bytes());
    }
}

// Many table reads in a row, at every bit offset, so that some of them run
// over the points where the input buffer is refilled.
TEST(RarUnpack20, TableReadsAcrossInputRefills) {
    const HuffmanCode first = makeCode(298, {'a', 'b', 269});
    const HuffmanCode second = makeCode(298, {'x', 'y', 'z', 'a', 'b', 269});
    const HuffmanCode dist = makeCode(48, {0});
    const HuffmanCode length = makeCode(28, {0});
    RarStream stream;
    Expected expected;
    stream.lzTables(first, dist, length);
    for (int i = 0; i < 12000; ++i) {
        const HuffmanCode& code = i % 2 ? first : second;
        for (int k = 0; k <= i % 9; ++k) {
            const char letter = k % 2 ? 'a' : 'b';
            stream.symbol(i % 2 ? second : first, static_cast<std::uint8_t>(letter));
            expected.literal(std::string(1, letter));
        }
        stream.symbol(i % 2 ? second : first, 269);
        stream.lzTables(code, dist, length, i % 3 == 0);
    }
    const Bytes packed = stream.finish();
    constexpr std::size_t kDecoderInput = 65536; // the decoder reads its input in blocks of this
    ASSERT_GT(packed.size(), 4 * kDecoderInput);
    expectExtracts(packed, expected.bytes());
}

// With the weights still at zero (they first adapt after 32 samples of a
// channel), every channel's byte is its previous byte minus the coded delta.
class AudioExpected {
public:
    void sample(std::uint32_t channel, std::uint8_t delta) {
        lastBytes[channel] = static_cast<std::uint8_t>(lastBytes[channel] - delta);
        content.push_back(lastBytes[channel]);
    }
    const Bytes& bytes() const { return content; }

private:
    std::array<std::uint8_t, 4> lastBytes{};
    Bytes content;
};

TEST(RarUnpack20, FourChannelAudioWithTableChanges) {
    // Each channel has its own deltas, so a byte sent to the wrong channel shows.
    const auto channelCode = [](std::uint32_t channel) {
        return makeCode(257, {channel + 1, 10 * (channel + 1), 256});
    };
    std::vector<HuffmanCode> four;
    for (std::uint32_t c = 0; c < 4; ++c)
        four.push_back(channelCode(c));
    RarStream stream;
    AudioExpected expected;
    stream.audioTables(four);
    std::uint32_t channel = 0;
    // One byte to the current channel, with its small or its large delta.
    const auto sample = [&](const std::vector<HuffmanCode>& codes, bool large) {
        const auto delta = static_cast<std::uint8_t>((large ? 10 : 1) * (channel + 1));
        stream.symbol(codes[channel], delta);
        expected.sample(channel, delta);
        channel = (channel + 1) % static_cast<std::uint32_t>(codes.size());
    };
    for (int i = 0; i < 6; ++i) // channels 0 1 2 3 0 1
        sample(four, i % 2 == 1);
    // Now at channel 2: two channels follow, so the counter starts again at 0.
    stream.symbol(four[2], 256);
    const std::vector<HuffmanCode> two(four.begin(), four.begin() + 2);
    stream.audioTables(two, true);
    channel = 0;
    for (int i = 0; i < 3; ++i) // channels 0 1 0
        sample(two, true);
    // At channel 1: four channels follow, the counter stays.
    stream.symbol(two[1], 256);
    stream.audioTables(four, false);
    for (int i = 0; i < 5; ++i) // channels 1 2 3 0 1
        sample(four, i % 2 == 1);
    expectExtracts(stream.finish(), expected.bytes());
}

// More than 1 MiB wraps the window; flushes then copy in two pieces.
TEST(RarUnpack20, EntryLargerThanTheWindow) {
    const HuffmanCode main = makeCode(298, [] {
        std::vector<std::uint32_t> used(251);
        std::iota(used.begin(), used.end(), 0u);
        used.push_back(297);
        return used;
    }());
    const HuffmanCode dist = makeCode(48, {15});
    const HuffmanCode length = makeCode(28, {0});
    constexpr std::uint32_t kPeriod = 251; // prime: a misplaced piece shows
    constexpr std::uint32_t kRepeats = 12600;
    RarStream stream;
    stream.lzTables(main, dist, length);
    for (std::uint32_t s = 0; s < kPeriod; ++s)
        stream.symbol(main, s);
    for (std::uint32_t i = 0; i < kRepeats; ++i) {
        stream.symbol(main, 297); // length 224 + 3 + 24 extra = 251
        stream.bits(24, 5);
        stream.symbol(dist, 15); // distance 193 + 58 extra = 251
        stream.bits(58, 6);
    }
    Bytes content((kRepeats + 1) * kPeriod);
    for (std::size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<std::uint8_t>(i % kPeriod);
    ASSERT_GT(content.size(), 3u << 20);
    const Bytes packed = stream.finish();
    expectExtracts(packed, content);

    // Cut short, the data ends decoding early and fails the CRC.
    const Bytes cut(packed.begin(), packed.begin() + packed.size() / 2);
    const Extraction result = extractFrom(buildArchive({packedEntry("e", cut, content)}), "e");
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.log.find("CRC32 error"), std::string::npos) << result.log;
}

// The audio predictor as the format defines it, with adapting weights: the
// byte a channel's next delta decodes to.
class AudioReference {
public:
    std::uint8_t decode(std::uint32_t channel, std::uint8_t delta) {
        Channel& v = channels[channel];
        auto& d = v.history;
        d = {v.prevDelta, v.prevDelta - d[0], d[1], d[2]};
        const std::array<std::int32_t, 5> inputs = {d[0], d[1], d[2], d[3], crossDelta};
        std::int32_t predicted = 8 * v.prevByte;
        for (std::size_t k = 0; k < inputs.size(); ++k)
            predicted += v.weights[k] * inputs[k];
        const std::int32_t value = ((predicted >> 3) & 0xFF) - delta;
        const std::int32_t error = static_cast<std::int8_t>(delta) * 8;
        v.sums[0] += static_cast<std::uint32_t>(std::abs(error));
        for (std::size_t k = 0; k < inputs.size(); ++k) {
            v.sums[2 * k + 1] += static_cast<std::uint32_t>(std::abs(error - inputs[k]));
            v.sums[2 * k + 2] += static_cast<std::uint32_t>(std::abs(error + inputs[k]));
        }
        v.prevDelta = crossDelta = static_cast<std::int8_t>(value - v.prevByte);
        v.prevByte = value;
        if (++v.count % 32 == 0) {
            const auto best = static_cast<std::size_t>(
                std::min_element(v.sums.begin(), v.sums.end()) - v.sums.begin());
            v.sums = {};
            std::int32_t* weight = best > 0 ? &v.weights[(best - 1) / 2] : nullptr;
            if (weight && best % 2 == 1 && *weight >= -16)
                --*weight;
            else if (weight && best % 2 == 0 && *weight < 16)
                ++*weight;
        }
        return static_cast<std::uint8_t>(value);
    }

private:
    struct Channel {
        std::array<std::int32_t, 5> weights{};
        std::array<std::int32_t, 4> history{};
        std::int32_t prevDelta = 0;
        std::array<std::uint32_t, 11> sums{};
        std::uint32_t count = 0;
        std::int32_t prevByte = 0;
    };
    std::array<Channel, 4> channels{};
    std::int32_t crossDelta = 0;
};

// Audio over more than the window: the weights adapt all along, the window
// wraps and is flushed between bytes of one channel frame, and a table change
// partway switches from three channels to two.
TEST(RarUnpack20, AdaptingAudioLargerThanTheWindow) {
    std::vector<std::uint32_t> everyDelta(257);
    std::iota(everyDelta.begin(), everyDelta.end(), 0u);
    const HuffmanCode code = makeCode(257, everyDelta);
    RarStream stream;
    stream.audioTables({code, code, code});
    AudioReference reference;
    Bytes content;
    std::uint32_t seed = 7;
    const auto samples = [&](std::uint32_t channels, std::uint32_t count) {
        for (std::uint32_t i = 0; i < count; ++i) {
            seed = seed * 1103515245 + 12345;
            // Mostly small deltas of either sign, now and then any byte.
            const auto delta =
                static_cast<std::uint8_t>(seed >> 28 == 0 ? seed >> 20 : (seed >> 24) % 9 + 252);
            stream.symbol(code, delta);
            content.push_back(reference.decode(i % channels, delta));
        }
    };
    samples(3, 700001); // ends on channel 2 of 3: the counter restarts at 0
    stream.symbol(code, 256);
    stream.audioTables({code, code}, true);
    samples(2, 500000);
    ASSERT_GT(content.size(), 1u << 20);
    expectExtracts(stream.finish(), content);
}

// In a solid archive each entry goes on from the one before: the window, the
// recent distances and a table change that closes the entry before.
TEST(RarUnpack20, SolidThirdEntryAlone) {
    const HuffmanCode first = makeCode(298, {'a', 'b', 'c', 'd', 269, 270, 257});
    const HuffmanCode second = makeCode(298, {'e', 'f', 257, 269, 270});
    const HuffmanCode dist = makeCode(48, {2, 3});
    const HuffmanCode length = makeCode(28, {1});

    RarStream one;
    one.lzTables(first, dist, length);
    for (const std::uint32_t s : {'a', 'b', 'c', 'd'})
        one.symbol(first, s);
    one.symbol(first, 270);
    one.symbol(dist, 3); // distance 4, length 3
    RarStream two;
    two.continueFrom(one);
    two.symbol(first, 257); // distance 4 again, length 1 + 2
    two.symbol(length, 1);
    two.symbol(first, 269); // closing table change, read by the final check
    two.lzTables(second, dist, length, true);
    RarStream three;
    three.continueFrom(two);
    three.symbol(second, 'e');
    three.symbol(second, 'f');
    three.symbol(second, 270);
    three.symbol(dist, 2); // distance 3
    three.symbol(second, 257);
    three.symbol(length, 1);

    const Bytes all = Expected()
                          .literal("abcd")
                          .match(3, 4)
                          .match(3, 4)
                          .literal("ef")
                          .match(3, 3)
                          .match(3, 3)
                          .bytes();
    const Bytes content1(all.begin(), all.begin() + 7);
    const Bytes content2(all.begin() + 7, all.begin() + 10);
    const Bytes content3(all.begin() + 10, all.end());
    ArchiveOptions solid;
    solid.solid = true;
    const Bytes archive = buildArchive({packedEntry("one", one.finish(), content1),
                                        packedEntry("two", two.finish(), content2, 0x0010),
                                        packedEntry("three", three.finish(), content3, 0x0010)},
                                       solid);
    const Extraction result = extractFrom(archive, "three");
    ASSERT_TRUE(result.ok) << result.log;
    EXPECT_EQ(result.bytes(), content3);
    const Extraction secondEntry = extractFrom(archive, "two");
    ASSERT_TRUE(secondEntry.ok) << secondEntry.log;
    EXPECT_EQ(secondEntry.bytes(), content2);
}

// A header that claims more than its packed data can give fails before its
// block is allocated; a claim that could be true stops at the end of the data.
TEST(RarUnpack20, ClaimsBeyondThePackedData) {
    const HuffmanCode main = makeCode(298, {'a', 256});
    RarStream stream;
    stream.lzTables(main, makeCode(48, {0}), makeCode(28, {0}));
    stream.symbol(main, 'a');
    const Entry compressed = packedEntry("e", stream.finish(), toBytes("a"));
    const auto packedSize = static_cast<std::uint32_t>(compressed.packed.size());
    const std::string claimLine = "Entry claims more bytes than its packed data can hold";
    const struct {
        const char* what;
        Entry entry;
        std::uint32_t claim;
        std::string line;
    } rows[] = {
        {"stored, one byte more than held", storedEntry("e", toBytes("a")), 2, claimLine},
        {"compressed, past 260 bytes a bit", compressed, (packedSize + 1) * 2080 + 1, claimLine},
        {"compressed, possible but cut", compressed, (packedSize + 1) * 2080,
         "CRC32 error - file couldn't be decompressed correctly!"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Entry entry = row.entry;
        entry.claimedSize = row.claim;
        const Extraction result = extractFrom(buildArchive({entry}), "e");
        EXPECT_FALSE(result.ok);
        EXPECT_NE(result.log.find(row.line), std::string::npos) << result.log;
    }
}

// A match that runs past the entry's end would write beyond its block: the
// decoder refuses the flush, and the entry fails.
TEST(RarUnpack20, MatchPastTheEntryEndIsABufferOverrun) {
    const LzCodes codes;
    RarStream stream;
    stream.lzTables(codes.main, codes.dist, codes.length);
    literals(stream, codes, "a");
    stream.symbol(codes.main, 277); // length 10
    stream.symbol(codes.dist, 0);   // distance 1
    const Extraction result =
        extractFrom(buildArchive({packedEntry("e", stream.finish(), toBytes("aaa"))}), "e");
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.data, nullptr);
    EXPECT_NE(result.log.find("Fatal! Buffer overrun during decompression!"), std::string::npos)
        << result.log;
}

TEST(RarUnpack20, EmptyEntryStillReadsItsTables) {
    const HuffmanCode main = makeCode(298, {'a', 'b', 'c'});
    RarStream stream;
    stream.lzTables(main, makeCode(48, {0}), makeCode(28, {0}));
    expectExtracts(stream.finish(), {});

    // The next entry of a solid archive codes with those tables alone.
    RarStream follower;
    follower.continueFrom(stream);
    for (const char ch : std::string_view("cab"))
        follower.symbol(main, static_cast<std::uint8_t>(ch));
    ArchiveOptions solid;
    solid.solid = true;
    const Bytes archive =
        buildArchive({packedEntry("empty", stream.finish(), {}),
                      packedEntry("follower", follower.finish(), toBytes("cab"), 0x0010)},
                     solid);
    const Extraction result = extractFrom(archive, "follower");
    ASSERT_TRUE(result.ok) << result.log;
    EXPECT_EQ(result.bytes(), toBytes("cab"));
}

} // namespace
