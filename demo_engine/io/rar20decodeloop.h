// The two loops of the RAR 2.0 decoder: runs of symbols under bounds fixed at
// the start of each run (the fast one), and the reference loop of one symbol
// per step, which passes every check of the main loop between any two symbols.
// Both give the same bytes; the tests run each archive through both.
#pragma once

namespace rarextract {

enum class DecodeLoop { Runs, Plain };

// Chooses the loop of the extractions that follow; the build chooses the first
// (BROLVANE_RAR_PLAIN_LOOP).
void setDecodeLoop(DecodeLoop loop);

} // namespace rarextract
