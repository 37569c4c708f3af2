// The query reports a row when it is heard: never before, and never more
// than one mixing block after, over whole real songs.
#include "tests/music/CueLatency.h"
#include "tests/music/SongFiles.h"

#include <gtest/gtest.h>

namespace {

TEST(CueLatencyTest, RowsAreReportedWithinOneBlockOfBeingHeard) {
    for (const SongFile& file : kSongFiles) {
        SCOPED_TRACE(file.path);
        const CueLatency latency = measureCueLatency(file.path, 2.0);
        ASSERT_GT(latency.rowStarts, 100u) << "install " << file.package;
        EXPECT_LE(latency.earliestSeconds, 0.0002) << "reported before it is heard";
        EXPECT_LE(latency.latestSeconds, latency.blockSeconds);
        // The answer from the block mixed ahead would be early by about a buffer.
        EXPECT_GT(latency.aheadEarliestSeconds, 0.005);
    }
}

} // namespace
