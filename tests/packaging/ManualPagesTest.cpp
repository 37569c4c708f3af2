// Each command's --help and --version agree with its manual page: the same options, the
// project's version, and a page that man renders without a warning.
#include "BrolvaneVersion.h"
#include "tests/support/ShellCommand.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>

namespace fs = std::filesystem;

namespace {

// A file that can't be opened gives an empty string and no exception, so a missing page shows up
// in the tests as text not found or option sets that differ.
std::string readText(const fs::path& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every long option named in a text; roff spells a hyphen "\-".
std::set<std::string> longOptions(std::string text) {
    // This has to come before the match: a page writes "\-\-help", which holds no "--" until the
    // backslashes are gone. The parameter is taken by value, so it can be rewritten here and
    // outlives the iterators below, which point into it.
    text = std::regex_replace(text, std::regex(R"(\\-)"), "-");
    // A match ends at the first character that is neither a lower-case letter nor a hyphen, so
    // "--size=WxH" gives "--size". Options with a single hyphen are not collected.
    const std::regex option("--[a-z][a-z-]*");
    // A set, because a page may name an option many times and in another order than the help does.
    std::set<std::string> options;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), option);
         it != std::sregex_iterator(); ++it)
        options.insert(it->str());
    return options;
}

fs::path pagePath(const std::string& page) {
    return fs::path(BROLVANE_BINARY_DIR) / "man" / page;
}

std::string programPath(const std::string& command) {
    // Only the path is quoted, so callers can append arguments such as " --help" to the result.
    return shellQuoted((fs::path(BROLVANE_BINARY_DIR) / "bin" / command).string());
}

struct Command {
    const char* name;
    const char* page;
};

// The page brolvane.6 has no entry here; the version and rendering tests name it themselves.
constexpr Command kCommands[] = {
    {"rartool", "rartool.1"},           {"meshinfo", "meshinfo.1"},
    {"demo-cues", "demo-cues.1"},       {"demo-capture", "demo-capture.1"},
    {"demo-preview", "demo-preview.1"},
};

TEST(ManualPages, HelpNamesTheOptionsOfThePage) {
    for (const Command& command : kCommands) {
        const ShellResult help = runShell(programPath(command.name) + " --help");
        EXPECT_EQ(help.status, 0) << command.name;
        EXPECT_TRUE(help.output.starts_with("usage")) << command.name << ": " << help.output;
        // Equality works both ways: an option that only the help or only the page names fails. A
        // mention anywhere on the page counts, not just in its list of options.
        EXPECT_EQ(longOptions(help.output), longOptions(readText(pagePath(command.page))))
            << command.name << " --help: " << help.output;
    }
}

// The numbers that the first group of `pattern` matches in `text`.
std::set<int> numbersIn(const std::string& text, const std::regex& pattern) {
    std::set<int> numbers;
    // The first group must match digits only, since std::stoi throws on text that doesn't start
    // with a number.
    for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern);
         it != std::sregex_iterator(); ++it)
        numbers.insert(std::stoi((*it)[1]));
    return numbers;
}

// The exit codes a --help names in its "Exit status:" sentence.
std::set<int> helpExitCodes(const std::string& help) {
    const auto from = help.find("Exit status:");
    if (from == std::string::npos)
        return {};
    // The sentence ends at the first full stop; without one the count is huge and substr stops at
    // the end of the text. "Exit status: 0 on success, 1 on failure." gives 0 and 1: each number
    // needs a colon or comma before it and white space after it.
    return numbersIn(help.substr(from, help.find('.', from) - from),
                     std::regex(R"([:,]\s+(\d+)\s)"));
}

// The exit codes a page lists under EXIT STATUS, one ".B N" each.
std::set<int> pageExitCodes(const std::string& page) {
    // The caller must have checked that the heading is there: with npos, substr throws.
    const auto from = page.find(".SH EXIT STATUS");
    // The search for the next heading starts one character on, or it would find this heading
    // again. If this is the last section, substr runs to the end of the page.
    return numbersIn(page.substr(from, page.find(".SH", from + 1) - from),
                     std::regex(R"(\n\.B (\d+)\n)"));
}

TEST(ManualPages, HelpNamesTheExitCodesOfThePage) {
    for (const Command& command : kCommands) {
        const std::string help = runShell(programPath(command.name) + " --help").output;
        const std::string page = readText(pagePath(command.page));
        // Stops the test before pageExitCodes can throw on a page without the section.
        ASSERT_NE(page.find(".SH EXIT STATUS"), std::string::npos) << command.page;
        // Without this check, a help and a page that both name no codes would compare equal and
        // pass.
        EXPECT_FALSE(helpExitCodes(help).empty()) << command.name << " --help: " << help;
        EXPECT_EQ(helpExitCodes(help), pageExitCodes(page)) << command.name;
    }
}

TEST(ManualPages, VersionIsTheProjectsOnTheCommandAndThePage) {
    const std::string version = kBrolvaneVersion;
    for (const Command& command : kCommands) {
        const ShellResult shown = runShell(programPath(command.name) + " --version");
        EXPECT_EQ(shown.status, 0) << command.name;
        EXPECT_EQ(shown.output, std::string(command.name) + " (brolvane) " + version + "\n");
        const std::string page = readText(pagePath(command.page));
        // The closing quote is part of the search, so a page at "brolvane 1.21" doesn't pass for
        // version 1.2.
        EXPECT_NE(page.find("\"brolvane " + version + "\""), std::string::npos) << command.page;
    }
    EXPECT_NE(readText(pagePath("brolvane.6")).find("\"brolvane " + version + "\""),
              std::string::npos);
}

TEST(ManualPages, ManRendersEveryPageWithoutAWarning) {
    if (runShell("command -v man").status != 0)
        GTEST_SKIP() << "man is not installed (package man-db)";
    for (const char* page : {"brolvane.6", "rartool.1", "meshinfo.1", "demo-cues.1",
                             "demo-capture.1", "demo-preview.1"}) {
        // Warnings go to standard error, the page itself is dropped.
        const ShellResult warnings =
            runShell("LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z " +
                     shellQuoted(pagePath(page).string()) + " 2>&1 >/dev/null");
        // The shell applies redirections from left to right: 2>&1 sends warnings to the captured
        // output first, then >/dev/null drops standard output alone. The other order would lose
        // both.
        EXPECT_EQ(warnings.status, 0) << page;
        EXPECT_EQ(warnings.output, "") << page;
        // The second run renders the page as text, with cat as the pager so that nothing waits for
        // a key, and looks for the headings a reader expects.
        const ShellResult shown = runShell("LC_ALL=C.UTF-8 MANWIDTH=80 man -l -P cat " +
                                           shellQuoted(pagePath(page).string()) + " 2>/dev/null");
        for (const char* section : {"NAME", "SYNOPSIS", "EXIT STATUS", "EXAMPLES"})
            EXPECT_NE(shown.output.find(section), std::string::npos) << page << ": " << section;
    }
}

} // namespace
