// demo-preview's command line, run as a user runs it.
#include "tests/capture/CaptureRun.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

CommandResult runPreview(const std::vector<std::string>& args) {
    // The program's path comes first, as argv[0]. Each argument stays an element of its own, so
    // the empty value in {"--data", ""} is not lost here.
    std::vector<std::string> argv = {
        (fs::path(BROLVANE_BINARY_DIR) / "bin" / "demo-preview").string()};
    argv.insert(argv.end(), args.begin(), args.end());
    return runCommand(argv);
}

} // namespace

TEST(PreviewCommand, ABadOptionIsNamedAndEndsWith2) {
    struct Case {
        std::vector<std::string> args;
        std::string named;
    };
    // Two kinds of mistake beside the unknown option: a value that is refused, such as a loop that
    // ends before it starts (56-54), and an option that ends the line with no value, which has its
    // own message.
    const std::vector<Case> cases = {
        {{"--frobnicate"}, "unknown option \"--frobnicate\""},
        {{"--fps", "0"}, "bad value for --fps: \"0\""},
        {{"--fps", "241"}, "bad value for --fps: \"241\""},
        {{"--fps"}, "--fps needs a value"},
        {{"--at", "-3"}, "bad value for --at: \"-3\""},
        {{"--loop", "56-54"}, "bad value for --loop: \"56-54\""},
        {{"--loop", "54"}, "bad value for --loop: \"54\""},
        {{"--size", "800"}, "bad value for --size: \"800\""},
        {{"--size", "0x600"}, "bad value for --size: \"0x600\""},
        {{"--data", ""}, "bad value for --data: \"\""},
    };
    for (const Case& c : cases) {
        const CommandResult run = runPreview(c.args);
        EXPECT_EQ(run.exitCode, 2) << c.named;
        // The command's name must stand directly before the message, and both are looked for on
        // standard error, while help and version are read from standard output.
        EXPECT_NE(run.err.find("demo-preview: " + c.named), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("usage: demo-preview"), std::string::npos) << c.named;
    }
}

TEST(PreviewCommand, HelpListsTheKeysAndVersionNamesTheCommand) {
    const CommandResult help = runPreview({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    for (const char* key : {"Space", "Shift+Left", "Page Up", "Home", "[ and ]", "Escape", "F1"})
        EXPECT_NE(help.out.find(key), std::string::npos) << key;
    const CommandResult version = runPreview({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    // rfind with position 0 can match only at the start, so this checks the prefix and leaves the
    // version number open.
    EXPECT_EQ(version.out.rfind("demo-preview (brolvane) ", 0), 0u) << version.out;
}

TEST(PreviewCommand, AMissingDataFolderOrFileIsNamedAndEndsWith1) {
    // The folder itself exists but holds nothing, and "nowhere" inside it is never created, so the
    // two runs reach different messages: no folder, then a folder without data.rar.
    const ScratchFolder empty("preview-no-data");
    const fs::path missing = empty.path() / "nowhere";
    const CommandResult noFolder = runPreview({"--data", missing.string()});
    EXPECT_EQ(noFolder.exitCode, 1);
    EXPECT_NE(noFolder.err.find("no data folder " + missing.string()), std::string::npos)
        << noFolder.err;
    const CommandResult noFiles = runPreview({"--data", empty.path().string()});
    EXPECT_EQ(noFiles.exitCode, 1);
    EXPECT_NE(noFiles.err.find("no data.rar in " + empty.path().string()), std::string::npos)
        << noFiles.err;
}
