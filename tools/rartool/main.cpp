// rartool: creates RAR 2.0 archives with our writer and lists, tests and extracts them
// through our extractor.
#include "BrolvaneVersion.h"
#include "demo_engine/io/DebugLogFile.h"
#include "demo_engine/io/crc32.h"
#include "demo_engine/io/rarextract.h"
#include "tools/lib/rarwriter/RarWriter.h"
#include "tools/rartool/OutputFile.h"
#include "tools/rartool/RarDirectory.h"
#include "tools/rartool/WriteLimits.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Parses a command and runs it against the archive writer, the table of contents or the
// extractor's walk. Creating collects the inputs, packs them in memory, writes a temporary file
// and reads it back through the extractor before the archive gets its name. Testing and extracting
// share judgeEntries, which compares each walked entry with the table of contents and hands a
// verdict to a callback that prints it or also writes the file. The table and the walk are matched
// by position, so both must be in archive order. Errors travel as exceptions to main, which turns
// their type into the exit status.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1; // an entry failed, or the archive is damaged
constexpr int kExitUsage = 2;  // bad command line, or no archive at all

constexpr const char* kUsage =
    "usage:\n"
    "  rartool create [options] ARCHIVE FOLDER|FILE...\n"
    "      --store             store the entries uncompressed (by default, only those\n"
    "                          that compression would not make smaller)\n"
    "      --solid             make a solid archive\n"
    "      --audio MODE        auto (default), off, or 1 to 4 channels\n"
    "      --qorvik            write the marker \"Qorvik!\" instead of the RAR marker\n"
    "      --password-stdin    encrypt with the password on the first line of standard input\n"
    "  rartool list ARCHIVE\n"
    "  rartool test [--password-stdin] ARCHIVE\n"
    "  rartool extract [--password-stdin] ARCHIVE [FOLDER]\n"
    "  rartool --help | --version\n"
    "A folder is packed with entry names relative to it, folders separated by \"\\\".\n"
    "The password may also come from the environment variable RARTOOL_PASSWORD.\n"
    "Exit status: 0 all well, 1 an entry failed or the archive is damaged,\n"
    "2 a bad command line or no archive.\n";

// A type of its own so that main can answer it with the usage text and exit status 2, while other
// runtime errors end with 1.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Arguments {
    std::vector<std::string> positional;
    std::map<std::string, std::string> options; // flag -> value ("" for switches)
};

// Starts at index 2 because argv[1] is the command. Options and positional arguments may be mixed:
// "create a.rar --audio 2 dir" gives the positionals "a.rar" and "dir" and the option "--audio"
// with "2". Only "--" marks an option, so "-x" is positional.
Arguments parseArguments(int argc, char** argv, const std::vector<std::string>& switches,
                         const std::vector<std::string>& valued) {
    Arguments args;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.starts_with("--")) {
            if (std::find(switches.begin(), switches.end(), arg) != switches.end()) {
                args.options[arg] = "";
            } else if (std::find(valued.begin(), valued.end(), arg) != valued.end()) {
                if (i + 1 >= argc) {
                    throw UsageError(arg + " needs a value");
                }
                // Takes the next argument whatever it looks like, and steps over it so that it is
                // not parsed again. When an option is repeated, the last value stays.
                args.options[arg] = argv[++i];
            } else {
                throw UsageError("unknown option " + arg);
            }
        } else {
            args.positional.push_back(arg);
        }
    }
    return args;
}

// The password from standard input when asked for, else from the environment, else none.
// Never from the command line, where every user of the machine can read it.
std::string readPassword(const Arguments& args) {
    // The switch wins over the environment even when the line is empty or standard input has
    // ended; the result is then an empty password.
    if (args.options.contains("--password-stdin")) {
        std::string line;
        std::getline(std::cin, line);
        // getline strips only the "\n", so input with CRLF line ends would otherwise leave a "\r"
        // as part of the password.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        return line;
    }
    const char* env = std::getenv("RARTOOL_PASSWORD");
    return env ? env : "";
}

// Turns the option into the number the writer expects: the automatic constant when absent or
// "auto", 0 for "off", or the channel count.
int audioMode(const Arguments& args) {
    const auto it = args.options.find("--audio");
    if (it == args.options.end() || it->second == "auto") {
        return kRarAudioAuto;
    }
    if (it->second == "off") {
        return 0;
    }
    // The length test keeps "12" from passing as 1. A single digit is converted by its distance
    // from '0', so "3" gives 3, while "0" and "5" are refused.
    if (it->second.size() == 1 && it->second[0] >= '1' && it->second[0] <= '4') {
        return it->second[0] - '0';
    }
    throw UsageError("--audio takes auto, off or 1 to 4");
}

std::vector<std::uint8_t> readFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw std::runtime_error("cannot open \"" + path.string() + "\"");
    }
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                    std::istreambuf_iterator<char>());
    // Reaching the end of the file is normal and does not set bad(); a real read error does, and
    // must not let a shortened file into the archive.
    if (file.bad()) {
        throw std::runtime_error("cannot read \"" + path.string() + "\"");
    }
    return bytes;
}

// Joins the path's parts with "\" whatever the platform's own separator is, so "sub/pic.tga"
// becomes "sub\pic.tga" on every system.
std::string entryNameOf(const fs::path& relative) {
    std::string name;
    for (const fs::path& part : relative) {
        if (!name.empty()) {
            name += '\\';
        }
        name += part.string();
    }
    return name;
}

// The extractor matches names regardless of letter case, with "\\", "/" and "_" alike:
// two names equal in this form would leave the second entry unreachable.
std::string matchKey(const std::string& name) {
    std::string key = name;
    for (char& c : key) {
        if (c == '\\' || c == '/') {
            c = '_';
        } else if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return key;
}

struct Input {
    fs::path file;
    std::string name;
};

// Files of the inputs in a fixed order, so the same folder always gives the same archive.
std::vector<Input> collectInputs(const std::vector<std::string>& paths, const fs::path& archive) {
    std::vector<Input> inputs;
    // The inputs keep their order on the command line; sorting happens only within each folder. A
    // path that is neither a folder nor a regular file stops the whole command.
    for (const std::string& p : paths) {
        const fs::path root = p;
        if (fs::is_directory(root)) {
            std::vector<Input> found;
            for (const auto& item : fs::recursive_directory_iterator(root)) {
                // Only regular files become entries, so an empty folder leaves no trace in the
                // archive. An existing archive under the output name is left out, so that packing
                // a folder again does not pack the previous result into the new one.
                if (item.is_regular_file() && !fs::equivalent(item.path(), archive)) {
                    found.push_back({item.path(), entryNameOf(fs::relative(item.path(), root))});
                }
            }
            // Directory iteration comes in no specified order, so the names decide it.
            std::sort(found.begin(), found.end(),
                      [](const Input& a, const Input& b) { return a.name < b.name; });
            inputs.insert(inputs.end(), found.begin(), found.end());
        } else if (fs::is_regular_file(root)) {
            // A file named directly loses its folders: "data/pic.tga" is stored as "pic.tga". Two
            // such files from different folders can therefore collide, which create checks.
            inputs.push_back({root, root.filename().string()});
        } else {
            throw std::runtime_error("no such file or folder: \"" + p + "\"");
        }
    }
    return inputs;
}

// Why the archive just written does not give back every entry that was added, in order and
// intact; empty when it does.
std::string readBackFault(const fs::path& archive, const std::string& password,
                          const std::vector<RarEntryReport>& reports) {
    std::string fault;
    std::size_t next = 0;
    const RarWalkResult walk =
        walkRarArchive(archive.string().c_str(), password.c_str(), [&](const RarWalkEntry& entry) {
            // Counts each entry the walk hands over, even after a fault, while the early return
            // below keeps the first fault as the one reported.
            const std::size_t at = next++;
            if (!fault.empty()) {
                return;
            }
            // Position and name must both agree. The bounds test comes first because the walk
            // might give more entries than were added.
            if (at >= reports.size() || reports[at].name != entry.name) {
                fault = "an entry \"" + std::string(entry.name) + "\" that was not added";
            } else if (!entry.extracted) {
                fault = "entry \"" + reports[at].name + "\": " + entry.failure;
            } else if (entry.data.size() != reports[at].unpackedSize ||
                       crc32Of(entry.data) != reports[at].crc) {
                fault = "entry \"" + reports[at].name + "\" comes back changed";
            }
        });
    // An entry's own fault is the most specific reason, so it goes before a failed walk, and that
    // before a plain difference in number such as "3 of 4 entries".
    if (!fault.empty()) {
        return fault;
    }
    if (!walk.walked) {
        return walk.failure;
    }
    if (next != reports.size()) {
        return std::to_string(next) + " of " + std::to_string(reports.size()) + " entries";
    }
    return "";
}

// Nothing touches the disk until all entries are packed, so an unreadable input or a name clash
// leaves no file behind. An archive that exists already stays as it was until commit.
int create(const Arguments& args) {
    if (args.positional.size() < 2) {
        throw UsageError("create needs an archive and at least one folder or file");
    }
    const fs::path archive = args.positional[0];
    RarArchiveOptions options;
    options.solid = args.options.contains("--solid");
    options.marker = args.options.contains("--qorvik") ? RarMarker::Qorvik : RarMarker::Rar;
    options.password = readPassword(args);
    RarEntryOptions entryOptions;
    entryOptions.method =
        args.options.contains("--store") ? RarMethod::Stored : RarMethod::Smallest;
    entryOptions.audioChannels = audioMode(args);

    const std::vector<Input> inputs =
        collectInputs({args.positional.begin() + 1, args.positional.end()}, fs::absolute(archive));
    RarWriter writer(options);
    std::map<std::string, std::string> seen; // match key -> entry name
    // All names are checked before the first file is read and packed. emplace leaves an earlier
    // name in place on a clash, so "it" still points to the entry that came first and the message
    // can show both.
    for (const Input& input : inputs) {
        const auto [it, fresh] = seen.emplace(matchKey(input.name), input.name);
        if (!fresh) {
            throw std::runtime_error("the entry names \"" + it->second + "\" and \"" + input.name +
                                     "\" would be one name to the extractor (letter case and "
                                     "\\ / _ do not count)");
        }
    }
    std::vector<RarEntryReport> reports;
    for (const Input& input : inputs) {
        reports.push_back(writer.add(input.name, readFile(input.file), entryOptions));
        const RarEntryReport& report = reports.back();
        // The temporary string behind c_str() lives until the end of this whole statement, so
        // printf can still read it; storing the pointer for later would not work.
        std::printf("  added %-40s %10u -> %10u%s\n", report.name.c_str(), report.unpackedSize,
                    report.packedSize,
                    report.audioChannels > 0
                        ? (" (audio, " + std::to_string(report.audioChannels) + " ch)").c_str()
                        : "");
    }
    // The file must be closed before it is read back, or bytes still in the stream's buffer would
    // be missing from it.
    OutputFile file(archive);
    file.write(writer.bytes());
    file.close();
    if (const std::string fault = readBackFault(file.temporaryPath(), options.password, reports);
        !fault.empty()) {
        std::fprintf(stderr,
                     "rartool: the archive does not read back through the extractor (%s); "
                     "\"%s\" is not written\n",
                     fault.c_str(), archive.string().c_str());
        // Leaving without commit lets the destructor of file remove the temporary archive.
        return kExitFailed;
    }
    file.commit();
    std::printf("%zu entries, %zu bytes: %s\n", inputs.size(), writer.bytes().size(),
                archive.string().c_str());
    return kExitOk;
}

// Callers run this before they ask for a password, so a missing or foreign archive is reported
// without waiting on standard input.
RarDirectory directoryOf(const Arguments& args) {
    if (args.positional.empty()) {
        throw UsageError("no archive given");
    }
    return readRarDirectory(args.positional[0]);
}

// The walk's verdict on the archive's structure; damage counts as a failure.
int reportDamage(const RarDirectory& directory, const std::string& archive) {
    if (directory.damage.empty()) {
        return kExitOk;
    }
    std::fprintf(stderr, "rartool: \"%s\" is damaged: %s\n", archive.c_str(),
                 directory.damage.c_str());
    return kExitFailed;
}

// The entries as the extractor's walk reads their headers, with the header CRC verdict of the
// table of contents (which also knows the fields that later archivers put after the name);
// entries the walk does not reach are shown with the reason.
int list(const Arguments& args) {
    const RarDirectory directory = directoryOf(args);
    std::printf("%s archive%s\n", directory.solid ? "Solid" : "Normal",
                directory.qorvikMarker ? " (marker \"Qorvik!\")" : "");
    std::printf("%10s %10s %6s  %-6s %-4s %-8s  %s\n", "Size", "Packed", "Ratio", "Method", "Ver",
                "CRC32", "Name");
    std::uint64_t size = 0;
    std::uint64_t packed = 0;
    std::size_t at = 0;
    const auto row = [&](const RarWalkEntry& e, bool headerIntact, const std::string& note) {
        // Packed size as a percentage of the original, cut to a whole number: 250 of 1000 bytes
        // gives 25. An empty entry shows 0 instead of dividing by zero.
        const unsigned ratio =
            e.unpackedSize ? static_cast<unsigned>(100.0 * e.packedSize / e.unpackedSize) : 0;
        char method[8];
        // A method stored as a digit character prints as "m3" for '3'; other values print as
        // hexadecimal, such as "0x07".
        std::snprintf(method, sizeof method, e.method >= '0' && e.method <= '9' ? "m%c" : "0x%02x",
                      e.method);
        const bool encrypted = (e.flags & rarformat::kFileEncrypted) != 0;
        // The version is held as ten times its value, so 20 prints as "2.0".
        std::printf("%10u %10u %5u%%  %-6s %u.%u  %08x  %s%s%s%s\n", e.unpackedSize, e.packedSize,
                    ratio, e.method == rarformat::kMethodStored ? "stored" : method,
                    e.version / 10u, e.version % 10u, e.crc, e.name,
                    encrypted ? "  [encrypted]" : "", headerIntact ? "" : "  [header CRC mismatch]",
                    note.c_str());
        size += e.unpackedSize;
        packed += e.packedSize;
    };
    const RarWalkResult walk = walkRarArchive(
        args.positional[0].c_str(), "",
        [&](const RarWalkEntry& e) {
            const RarDirectoryEntry* listed =
                at < directory.entries.size() ? &directory.entries[at] : nullptr;
            ++at;
            // The table's verdict is used only when its entry at this position has the same name;
            // otherwise the two have drifted apart and the walk's own verdict stands.
            row(e, listed && listed->name == e.name ? listed->headerIntact : e.headerIntact, "");
        },
        RarWalkMode::HeadersOnly);
    const std::string unreached = std::string("  [the extractor does not reach it") +
                                  (walk.walked ? "" : std::string(": ") + walk.failure) + "]";
    for (; at < directory.entries.size(); ++at) {
        const RarDirectoryEntry& d = directory.entries[at];
        // Copies the table's fields into a walk entry so that unreached entries print through the
        // same row code. Its name points into directory, which outlives the call.
        RarWalkEntry e;
        e.name = d.name.c_str();
        e.unpackedSize = d.unpackedSize;
        e.packedSize = d.packedSize;
        e.crc = d.crc;
        e.flags = d.flags;
        e.version = d.version;
        e.method = d.method;
        row(e, d.headerIntact, unreached);
    }
    std::printf("%10llu %10llu  %zu entries\n", static_cast<unsigned long long>(size),
                static_cast<unsigned long long>(packed), directory.entries.size());
    return reportDamage(directory, args.positional[0]);
}

void explainFailures(std::size_t failed, std::size_t total) {
    std::fprintf(stderr,
                 "rartool: %zu of %zu entries FAILED (the reasons go to %s when its folder "
                 "exists)\n",
                 failed, total, kDebugLogPath);
}

// One entry of the archive as the extractor's walk gave it, judged against the table of
// contents: what is wrong with it, or nothing.
struct Verdict {
    std::string name;
    std::span<const std::uint8_t> data;
    std::string fault; // empty: the entry is good
};

// Walks the archive once through the extractor and judges every entry in archive order: its
// bytes must pass the extractor's checks and have the size and CRC of its place in the table
// of contents, its header must be intact, and its name must not be one that the extractor
// takes for an earlier entry's. Entries the walk does not reach fail with its reason.
int judgeEntries(const std::string& archive, const RarDirectory& directory,
                 const std::string& password, const std::function<void(const Verdict&)>& use) {
    std::map<std::string, std::string> seen; // match key -> first entry name
    std::size_t at = 0;
    std::size_t failed = 0;
    // Both the walk and the loop over unreached entries report through here, so the count and the
    // callback cannot disagree.
    const auto judge = [&](Verdict verdict) {
        failed += verdict.fault.empty() ? 0 : 1;
        use(verdict);
    };
    const RarWalkResult walk =
        walkRarArchive(archive.c_str(), password.c_str(), [&](const RarWalkEntry& entry) {
            Verdict verdict{entry.name, entry.data, ""};
            const RarDirectoryEntry* listed =
                at < directory.entries.size() ? &directory.entries[at] : nullptr;
            ++at;
            // Recorded even for an entry that turns out to be faulty, so a later entry with an
            // equal key is still reported as hidden behind it.
            const auto [first, fresh] = seen.emplace(matchKey(verdict.name), verdict.name);
            // The first fault that applies is the one reported. The extractor's own failure comes
            // first, as without it there are bytes to compare; the header check comes before the
            // last comparison, which relies on the table's name, size and CRC. It also rules out a
            // null listed for the branches after it.
            if (!entry.extracted) {
                verdict.fault = entry.failure;
            } else if (!listed || !listed->headerIntact) {
                verdict.fault = "its header is damaged (header CRC mismatch), so its name "
                                "and fields cannot be trusted";
            } else if (!fresh) {
                verdict.fault = "the extractor takes it for the earlier entry \"" + first->second +
                                "\" (letter case and \\ / _ do not count)";
            } else if (listed->name != verdict.name || listed->unpackedSize != entry.data.size() ||
                       listed->crc != crc32Of(entry.data)) {
                verdict.fault = "its size or CRC is not the one its header gives";
            }
            // Drops the bytes of a faulty entry, so that a callback cannot write them out by
            // mistake.
            if (!verdict.fault.empty()) {
                verdict.data = {};
            }
            judge(std::move(verdict));
        });
    // A walk that stops after the last entry (at a block the extractor does not read) costs
    // no entry.
    if (!walk.walked && at < directory.entries.size()) {
        std::fprintf(stderr, "rartool: cannot read \"%s\": %s\n", archive.c_str(), walk.failure);
    }
    const std::string unreached = walk.walked ? "the extractor does not reach it" : walk.failure;
    // at still stands where the walk left off, so exactly the entries without a verdict are failed
    // here.
    for (; at < directory.entries.size(); ++at) {
        judge({directory.entries[at].name, {}, unreached});
    }
    return static_cast<int>(failed);
}

void printVerdict(const Verdict& v) {
    if (v.fault.empty()) {
        std::printf("%-7s %s\n", "OK", v.name.c_str());
    } else {
        std::printf("%-7s %s: %s\n", "FAILED", v.name.c_str(), v.fault.c_str());
    }
}

int test(const Arguments& args) {
    const RarDirectory directory = directoryOf(args);
    const std::string password = readPassword(args);
    // The walk reads the archive once and prints a line per entry as it goes; the summary and the
    // damage report follow.
    const auto failed = static_cast<std::size_t>(
        judgeEntries(args.positional[0], directory, password, printVerdict));
    const int damage = reportDamage(directory, args.positional[0]);
    // Structural damage alone also ends with status 1, even when each entry listed is good; the
    // closing "All ... OK" needs both checks to pass.
    if (failed > 0) {
        explainFailures(failed, directory.entries.size());
        return kExitFailed;
    }
    if (damage == kExitOk) {
        std::printf("All %zu entries OK\n", directory.entries.size());
    }
    return damage;
}

// The path an entry is written to inside folder, or nothing when its name would leave it.
std::optional<fs::path> safeOutputPath(const fs::path& folder, const std::string& name) {
    fs::path out = folder;
    std::string part;
    bool first = true;
    auto takePart = [&]() {
        // A drive such as "C:" is looked for only in the first part; later parts of that shape are
        // not refused here.
        const bool drive = first && part.size() == 2 && part[1] == ':';
        // An empty part comes from a leading, doubled or trailing separator, or from an empty
        // name, and rejects the whole name.
        if (part.empty() || part == "." || part == ".." || drive) {
            return false;
        }
        out /= part;
        part.clear();
        first = false;
        return true;
    };
    for (char c : name) {
        if (c == '\\' || c == '/') {
            if (!takePart()) {
                return std::nullopt;
            }
        } else {
            part += c;
        }
    }
    // The last part has no separator after it, so it is taken here.
    if (!takePart()) {
        return std::nullopt;
    }
    return out;
}

void writeEntry(const fs::path& out, std::span<const std::uint8_t> data) {
    // The error is not looked at: if the folder is missing afterwards, opening the output file
    // fails and throws with the path.
    std::error_code error;
    fs::create_directories(out.parent_path(), error);
    OutputFile file(out);
    file.write(data);
    file.close();
    file.commit();
}

int extract(const Arguments& args) {
    const RarDirectory directory = directoryOf(args);
    const fs::path folder = args.positional.size() > 1 ? args.positional[1] : ".";
    const std::string password = readPassword(args);
    std::size_t failed = 0;
    // Since C++17 the right side of += is evaluated before the left is read, so what the callback
    // adds to failed during the walk is kept and the count from judgeEntries is added on top.
    failed += static_cast<std::size_t>(
        judgeEntries(args.positional[0], directory, password, [&](const Verdict& v) {
            const std::optional<fs::path> out = safeOutputPath(folder, v.name);
            if (!out) {
                std::fprintf(stderr, "rartool: skipped \"%s\": the name leaves the output folder\n",
                             v.name.c_str());
                // judgeEntries already counts an entry that has a fault, so only an otherwise good
                // one is added here. The same entry is never counted twice.
                failed += v.fault.empty() ? 1 : 0;
                return;
            }
            if (v.fault.empty()) {
                // One file that cannot be written does not end the walk; the remaining entries are
                // still extracted. Filesystem errors are caught too, as they derive from
                // std::runtime_error.
                try {
                    writeEntry(*out, v.data);
                } catch (const std::runtime_error& e) {
                    std::fprintf(stderr, "rartool: %s\n", e.what());
                    ++failed;
                    return;
                }
            }
            // Reached by good entries only after their file has its final name, so "OK" here also
            // means written.
            printVerdict(v);
        }));
    const int damage = reportDamage(directory, args.positional[0]);
    if (failed > 0) {
        explainFailures(failed, directory.entries.size());
        return kExitFailed;
    }
    return damage;
}

// Each command passes the options it accepts, so "list --solid" ends as an unknown option instead
// of being ignored.
int run(int argc, char** argv) {
    if (argc < 2) {
        throw UsageError("no command given");
    }
    const std::string command = argv[1];
    if (command == "create") {
        return create(parseArguments(
            argc, argv, {"--store", "--solid", "--qorvik", "--password-stdin"}, {"--audio"}));
    }
    if (command == "list") {
        return list(parseArguments(argc, argv, {}, {}));
    }
    if (command == "test") {
        return test(parseArguments(argc, argv, {"--password-stdin"}, {}));
    }
    if (command == "extract") {
        return extract(parseArguments(argc, argv, {"--password-stdin"}, {}));
    }
    if (command == "help" || command == "--help" || command == "-h") {
        std::fputs(kUsage, stdout);
        return kExitOk;
    }
    if (command == "--version") {
        printVersion("rartool");
        return kExitOk;
    }
    throw UsageError("unknown command \"" + command + "\"");
}

} // namespace

int main(int argc, char** argv) {
    // Must come before any command starts to write.
    failWritesPastTheSizeLimit();
    try {
        return run(argc, argv);
    } catch (const UsageError& e) {
        std::fprintf(stderr, "rartool: %s\n%s", e.what(), kUsage);
        return kExitUsage;
    } catch (const RarDirectoryError& e) {
        std::fprintf(stderr, "rartool: %s\n", e.what());
        return kExitUsage;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "rartool: %s\n", e.what());
        return kExitFailed;
    }
}
