// The XM writer: a small module built here is read back by libxmp and
// libopenmpt field by field; packing and the refusals of the writer.
#include "tools/gen-song/XmWriter.h"
#include "tests/song/Players.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <tuple>

namespace {

// The fixture's first note, the expected packed bytes and the interval check all use this value,
// so they stay in step if it changes.
constexpr std::uint8_t kC4 = xmNote(4, 0);

// Each test gets its own copy, so a test may alter it freely. The sizes here are repeated as
// literals in the tests: 3 orders, 2 patterns of 4 and 2 rows, 2 instruments and 100 sample
// values. Changing one means changing those expectations too.
XmModule smallModule() {
    XmModule m;
    m.name = "fixture";
    m.channels = 2;
    m.speed = 3;
    m.bpm = 140;
    m.orders = {0, 1, 0};
    // Position 1 is neither the first order nor the number of orders, so a writer that mixed up
    // these fields would show up.
    m.restartPosition = 1;
    XmPattern first(4, 2);
    first.at(0, 0) = {kC4, 1, xmSetVolume(32), 0x0C, 0x20}; // all five fields
    first.at(2, 1) = {kXmKeyOff, 0, 0, 0, 0};
    // A note without an instrument number still counts as a note when the players' lists are
    // compared, and it packs to a mask byte and one value.
    first.at(3, 1) = {xmNote(2, 9), 0, 0, 0, 0};
    XmPattern second(2, 2);
    second.at(1, 0) = {xmNote(5, 2), 1, 0, 0, 0};
    m.patterns = {first, second};

    XmSample s;
    s.name = "ramp";
    // Extremes next to each other make the deltas wrap.
    for (int i = 0; i < 98; ++i)
        s.data.push_back(static_cast<std::int16_t>(i * 613 - 30000));
    s.data.push_back(32767);
    // The step from 32767 to -32768 is -65535, which is 1 in 16 bits; a reader gets the right
    // value back only if its sum wraps the same way.
    s.data.push_back(-32768);
    s.loop = XmLoop::Forward;
    s.loopStart = 20;
    // 20 + 80 ends exactly at the 100th value, the longest loop the data allows from there; the
    // refusal test uses 81 to step just past it.
    s.loopLength = 80;
    s.volume = 40;
    s.panning = 200;
    s.relativeNote = 5;
    XmInstrument withSample;
    withSample.name = "ramp instrument";
    withSample.samples.push_back(s);
    // Three points as tick and value, then sustain point 1 and a loop from point 0 to point 2.
    // Ticks must not go back, and the indices must name existing points.
    withSample.volumeEnvelope = {{{0, 0}, {10, 64}, {30, 20}}, 1, 0, 2};
    withSample.fadeout = 1234;
    // An instrument without samples has to survive the round trip: libxmp must report two
    // instruments but only one sample.
    XmInstrument empty;
    empty.name = "empty";
    m.instruments = {withSample, empty};
    return m;
}

// Reads the low byte first. The indices are not checked, so the caller must know that both bytes
// exist.
std::uint16_t u16At(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

TEST(XmWriter, HeaderFieldsSitWhereTheFormatHasThem) {
    const auto bytes = writeXm(smallModule());
    // 60 bytes up to the header size field plus the 276 it holds make 336, where the first pattern
    // starts. Stopping here on a short file keeps the reads below within the data.
    ASSERT_GT(bytes.size(), 336u);
    EXPECT_EQ(std::memcmp(bytes.data(), "Extended Module: fixture", 24), 0);
    // 17 characters of signature and a 20-byte name field put this marker at offset 37, whatever
    // the length of the name.
    EXPECT_EQ(bytes[37], 0x1A);
    EXPECT_EQ(u16At(bytes, 58), 0x0104);
    EXPECT_EQ(u16At(bytes, 60), 276); // header size
    EXPECT_EQ(u16At(bytes, 64), 3);   // orders
    EXPECT_EQ(u16At(bytes, 66), 1);   // restart
    EXPECT_EQ(u16At(bytes, 68), 2);   // channels
    EXPECT_EQ(u16At(bytes, 70), 2);   // patterns
    EXPECT_EQ(u16At(bytes, 72), 2);   // instruments
    EXPECT_EQ(u16At(bytes, 74), 1);   // linear frequency table
    EXPECT_EQ(u16At(bytes, 76), 3);
    EXPECT_EQ(u16At(bytes, 78), 140);
}

TEST(XmWriter, PacksCellsAndWritesFullCellsUnpacked) {
    const auto bytes = writeXm(smallModule());
    constexpr std::size_t kPattern = 336;
    EXPECT_EQ(bytes[kPattern], 9); // pattern header size
    EXPECT_EQ(u16At(bytes, kPattern + 5), 4);
    // A set top bit marks a mask byte, whose low bits tell which fields follow: 0x80 means none,
    // 0x81 the note alone. A full cell needs no mask, as a note stays below 0x80, which saves one
    // byte of six. The volume 32 appears as 0x30, and the total is 14 bytes.
    const std::vector<std::uint8_t> packed = {
        kC4,  1,    0x30,         0x0C, 0x20, // row 0: all five fields, unpacked
        0x80,                                 // row 0, channel 1: empty
        0x80, 0x80,                           // row 1
        0x80, 0x81, kXmKeyOff,                // row 2: key off on channel 1
        0x80, 0x81, xmNote(2, 9),             // row 3: a note alone
    };
    EXPECT_EQ(u16At(bytes, kPattern + 7), packed.size());
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + kPattern + 9,
                                        bytes.begin() + kPattern + 9 + packed.size()),
              packed);
}

TEST(XmWriter, LibxmpReadsBackEveryField) {
    const XmModule source = smallModule();
    const XmpModule xmp(writeXm(source));
    ASSERT_TRUE(xmp.loaded());
    const xmp_module& m = xmp.module();
    EXPECT_EQ(m.chn, 2);
    EXPECT_EQ(m.spd, 3);
    EXPECT_EQ(m.bpm, 140);
    ASSERT_EQ(m.len, 3);
    EXPECT_EQ(m.xxo[1], 1);
    EXPECT_EQ(m.rst, 1);
    ASSERT_EQ(m.ins, 2);
    ASSERT_EQ(m.smp, 1);
    EXPECT_STREQ(m.xxi[0].name, "ramp instrument");
    EXPECT_EQ(m.xxi[1].nsm, 0);

    const xmp_sample& s = m.xxs[0];
    const XmSample& want = source.instruments[0].samples[0];
    EXPECT_EQ(s.len, 100);
    EXPECT_EQ(s.lps, 20);
    // libxmp gives the end of the loop, not its length: 20 + 80.
    EXPECT_EQ(s.lpe, 100);
    EXPECT_TRUE(s.flg & XMP_SAMPLE_16BIT);
    EXPECT_TRUE(s.flg & XMP_SAMPLE_LOOP);
    // The length counts 16-bit values, not bytes, so the pointer must be cast before the length is
    // added to it.
    const auto* data = reinterpret_cast<const std::int16_t*>(s.data);
    EXPECT_EQ(std::vector<std::int16_t>(data, data + s.len), want.data); // delta decoding

    const xmp_instrument& ins = m.xxi[0];
    EXPECT_EQ(ins.sub[0].vol, 40);
    EXPECT_EQ(ins.sub[0].pan, 200);
    EXPECT_EQ(ins.sub[0].xpo, 5);
    EXPECT_EQ(ins.aei.npt, 3);
    EXPECT_TRUE(ins.aei.flg & XMP_ENVELOPE_ON);
    EXPECT_TRUE(ins.aei.flg & XMP_ENVELOPE_SUS);
    EXPECT_TRUE(ins.aei.flg & XMP_ENVELOPE_LOOP);
    EXPECT_EQ(ins.aei.sus, 1);
    EXPECT_EQ(ins.aei.lpe, 2);
    // The points lie flat as tick and value in turn, so point i starts at element 2 * i.
    EXPECT_EQ(ins.aei.data[2], 10); // second point: tick 10, value 64
    EXPECT_EQ(ins.aei.data[3], 64);

    // libxmp keeps one track per channel: the pattern's index names the track, and the event is
    // picked by row.
    const xmp_event& e = m.xxt[m.xxp[0]->index[0]]->event[0];
    EXPECT_EQ(e.ins, 1);
    EXPECT_EQ(e.fxt, 0x0C);
    EXPECT_EQ(e.fxp, 0x20);
    EXPECT_EQ(m.xxt[m.xxp[0]->index[1]]->event[2].note, XMP_KEY_OFF);
}

TEST(XmWriter, LibxmpAndLibopenmptAgreeOnTheNotes) {
    const auto bytes = writeXm(smallModule());
    const XmpModule xmp(bytes);
    const OpenmptModule mpt(bytes);
    ASSERT_TRUE(xmp.loaded());
    ASSERT_NE(mpt.get(), nullptr);
    EXPECT_EQ(openmpt_module_get_num_channels(mpt.get()), 2);
    EXPECT_EQ(openmpt_module_get_num_instruments(mpt.get()), 2);
    EXPECT_EQ(openmpt_module_get_num_samples(mpt.get()), 1);
    const auto fromXmp = xmpNotes(xmp, {0, 1});
    const auto fromMpt = openmptNotes(mpt, {0, 1});
    // Orders 0, 1, 0: C-4, A-2, D-5, then C-4 and A-2 again; no key off.
    ASSERT_EQ(fromMpt.size(), 5u);
    // Entry 2 is the D-5 of the second pattern, because the first pattern gives two notes, in rows
    // 0 and 3, and its key off is not counted.
    EXPECT_EQ(std::make_tuple(fromMpt[0].order, fromMpt[0].row, fromMpt[0].channel),
              std::make_tuple(0, 0, 0));
    EXPECT_EQ(std::make_tuple(fromMpt[2].order, fromMpt[2].row, fromMpt[2].channel),
              std::make_tuple(1, 1, 0));
    // Only the distance is checked, 14 semitones from C-4 to D-5, so the number a player gives to
    // C-4 does not matter.
    EXPECT_EQ(fromMpt[2].note - fromMpt[0].note, xmNote(5, 2) - kC4);
    ASSERT_EQ(fromXmp.size(), fromMpt.size());
    for (std::size_t i = 0; i < fromXmp.size(); ++i) {
        EXPECT_EQ(fromXmp[i].order, fromMpt[i].order);
        EXPECT_EQ(fromXmp[i].row, fromMpt[i].row);
        EXPECT_EQ(fromXmp[i].channel, fromMpt[i].channel);
        EXPECT_EQ(fromXmp[i].note - fromXmp[0].note, fromMpt[i].note - fromMpt[0].note);
    }
}

TEST(XmWriter, RefusesWhatTheFormatCannotHold) {
    // Most cases go one step past a limit: 33 channels, 257 rows, 257 orders, 13 points.
    // Instruments count from 1, so 3 is the first missing one of two, while patterns and samples
    // count from 0, so order 2 and sample 1 are missing.
    const struct {
        const char* what;
        std::function<void(XmModule&)> change;
    } cases[] = {
        {"33 channels", [](XmModule& m) { m.channels = 33; }},
        {"pattern of 257 rows", [](XmModule& m) { m.patterns[0] = XmPattern(257, 2); }},
        {"pattern of another width", [](XmModule& m) { m.patterns[1] = XmPattern(4, 3); }},
        {"order naming a missing pattern", [](XmModule& m) { m.orders.push_back(2); }},
        {"no orders", [](XmModule& m) { m.orders.clear(); }},
        {"257 orders", [](XmModule& m) { m.orders.assign(257, 0); }},
        {"restart past the orders", [](XmModule& m) { m.restartPosition = 3; }},
        {"cell naming a missing instrument",
         [](XmModule& m) { m.patterns[0].at(1, 0).instrument = 3; }},
        {"note above key off", [](XmModule& m) { m.patterns[0].at(1, 0).note = 98; }},
        {"13 envelope points",
         [](XmModule& m) {
             auto& e = m.instruments[0].volumeEnvelope;
             e.points.clear();
             // Rising ticks and a value within range leave the number of points as the only thing
             // to refuse.
             for (std::uint16_t i = 0; i < 13; ++i)
                 e.points.push_back({i, 32});
         }},
        {"envelope ticks going back",
         [](XmModule& m) { m.instruments[0].volumeEnvelope.points[2].tick = 5; }},
        {"sustain past the points",
         [](XmModule& m) { m.instruments[0].volumeEnvelope.sustain = 3; }},
        {"loop past the data", [](XmModule& m) { m.instruments[0].samples[0].loopLength = 81; }},
        {"note mapped to a missing sample",
         [](XmModule& m) { m.instruments[0].sampleForNote[40] = 1; }},
        {"sample volume above 64", [](XmModule& m) { m.instruments[0].samples[0].volume = 65; }},
    };
    for (const auto& c : cases) {
        // A new module for each case keeps one broken field from hiding the next; the same module
        // unchanged is written by the tests above.
        XmModule m = smallModule();
        c.change(m);
        EXPECT_THROW(writeXm(m), std::invalid_argument) << c.what;
    }
    // The pattern checks its own bounds: rows run from 0 to 3, and row 4 throws when the cell is
    // asked for, before the writer is involved.
    EXPECT_THROW(smallModule().patterns[0].at(4, 0), std::out_of_range);
}

} // namespace
