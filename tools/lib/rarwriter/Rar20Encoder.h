// Encoder of the RAR 2.0 compressed stream. It mirrors what the decoder keeps between
// symbols and between entries (window, code tables, recent distances, audio predictors), so
// one encoder serves a whole archive: in a solid archive that state runs on from entry to entry.
#pragma once

#include "demo_engine/io/rar20format.h"
#include "tools/lib/rarwriter/AudioPredictor.h"
#include "tools/lib/rarwriter/MatchFinder.h"
#include "tools/lib/rarwriter/RarWriter.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace rarwriter {
class BitWriter;
}

struct Rar20EncodedEntry {
    std::vector<std::uint8_t> packed;
    int tableCount = 0;    // code tables written for this entry
    int audioChannels = 0; // 0 for LZ coding
};

class Rar20Encoder {
public:
    // audioChannels: 0 = LZ, 1 to 4 = audio blocks, kRarAudioAuto = whichever codes smaller.
    // continues: the entry carries the solid flag, so the decoder keeps its state from the
    // previous compressed entry. padForCipher: the packed data will be padded to 16 bytes.
    Rar20EncodedEntry encode(std::span<const std::uint8_t> data, int audioChannels, bool continues,
                             bool padForCipher);

    // The mirrored decoder state; public so the stream writer's helpers can share it.
    struct MatchState {
        std::array<std::uint32_t, 4> recent{};
        std::uint32_t recentIndex = 0;
        std::uint32_t prevLength = 0;
        std::uint32_t prevDistance = 0;
    };
    struct AudioState {
        std::array<AudioChannelState, rarformat::kMaxChannels> channels{};
        std::int32_t crossDelta = 0;
        int channel = 0;
    };
    struct TableState {
        bool present = false; // tables were read since the last reset
        bool audio = false;
        int channels = 1;
        std::vector<std::uint8_t> lengths;
        std::vector<std::uint16_t> codes;
        std::array<std::uint8_t, 1028> old{};
        std::size_t oldKnown = 1028; // leading entries of old that the decoder surely holds
    };

private:
    void reset();
    void writeTable(rarwriter::BitWriter& out, bool audio, int channels,
                    const std::vector<std::uint8_t>& lengths);
    void putSymbol(rarwriter::BitWriter& out, std::size_t tablePosition) const;
    void putNewTablesSymbol(rarwriter::BitWriter& out) const;

    MatchFinder finder;
    MatchState matchState;
    AudioState audioState;
    TableState tableState;
};
