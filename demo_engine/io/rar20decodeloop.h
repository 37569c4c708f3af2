// The two RAR 2.0 decoders of the extractor: the fast one, which decodes runs of symbols under
// bounds fixed at the start of each run, and the reference (rar20reference.cpp), written
// straight from the format one symbol per step, with nothing of the fast one's tables or
// kernels. Both give the same bytes; the tests run every archive through both.
#pragma once

#include <cstdint>

namespace rarextract {

enum class DecodeLoop { Runs, Reference };

// Chooses the decoder of the extractions that follow; the runs unless a test says otherwise.
void setDecodeLoop(DecodeLoop loop);

// The reference's rar_unpack20: unpacks the current entry through `window`.
void referenceUnpack20(std::uint8_t* window);

} // namespace rarextract
