/*
 * Turns the words of a command line into a CaptureOptions, and those options into the frame
 * numbers to write. parseCaptureOptions builds a table of actions bound to its own options object,
 * and readCommandLine looks each word up in it and runs the action. The value parsers refuse bad
 * text with nullopt or false, which ends the reading with one error text. Rules between options
 * are checked after the last word, so their order on the line does not matter. selectFrames then
 * needs the final frame rate, because it turns times into frames through the clock.
 */
#include "capture/CaptureOptions.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <locale>
#include <sstream>

const char* const kCaptureUsage =
    "usage: demo-capture [options]\n"
    "Renders the demo frame-exact into an MP4 with the sound (ffmpeg on the PATH\n"
    "encodes the frames as they are drawn) and a WAV of its music; PNG frames on\n"
    "request, or when there is no ffmpeg.\n"
    "  --out DIR       output folder (default: capture)\n"
    "  --fps N         frames per second, 1 to 240 (default: 30)\n"
    "  --size WxH      frame size in pixels (default: 800x600)\n"
    "  --from S        first second of the capture (default: 0)\n"
    "  --to S          end of the capture in seconds (default: the demo's end)\n"
    "  --at S[,S...]   single frames, the first at or after each time; PNGs only\n"
    "  --png           PNG frames too (frame_NNNNNN.png)\n"
    "  --no-video      PNG frames and the WAV, no MP4\n"
    "  --data DIR      folder with data.rar and hell_upon_us.xm (default: beside\n"
    "                  this program)\n"
    "  --allow-missing exit with 0 even when a loading step showed a message\n"
    "  --help          this text\n"
    "  --version       the version\n"
    "Exit status: 0 all well, 1 the capture failed or a loading step showed a\n"
    "message (the capture is still written), 2 a bad command line.\n";

namespace {

// The usage text repeats this limit as "1 to 240" by hand, so change both together.
constexpr int kMaxFps = 240;
constexpr int kMaxSide = 8192;
constexpr double kMaxSeconds = 24.0 * 3600.0;

// The loop runs while begin <= size, so an empty piece after a trailing comma is still parsed and
// refused: "1,2," fails. For "1,2.5" the pieces give 1000 and 2500; the missing second comma is
// clamped to size 5, begin becomes 6 and the loop ends. Times are appended, so a repeated --at
// adds to the list.
bool parseTimes(const std::string& text, std::vector<std::int64_t>& times) {
    std::size_t begin = 0;
    while (begin <= text.size()) {
        const std::size_t comma = std::min(text.find(',', begin), text.size());
        const auto ms = parseSeconds(text.substr(begin, comma - begin));
        if (!ms)
            return false;
        times.push_back(*ms);
        begin = comma + 1;
    }
    return !times.empty();
}

} // namespace

std::optional<int> parseInt(const std::string& text, int low, int high) {
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // from_chars skips no leading space and reports overflow as an error; stop != end refuses
    // leftovers such as "30fps".
    if (error != std::errc() || stop != end || value < low || value > high)
        return std::nullopt;
    return value;
}

bool parseSize(const std::string& text, int& width, int& height) {
    const auto cross = text.find('x');
    if (cross == std::string::npos)
        return false;
    const auto w = parseInt(text.substr(0, cross), 1, kMaxSide);
    const auto h = parseInt(text.substr(cross + 1), 1, kMaxSide);
    if (!w || !h)
        return false;
    // Written only once both halves have passed, so a refused size leaves the caller's values
    // alone. In "1x2x3" the height text is "2x3", which parseInt refuses.
    width = *w;
    height = *h;
    return true;
}

std::optional<std::int64_t> parseSeconds(const std::string& text) {
    // A stream in the classic locale: the browser build's library has no
    // from_chars for doubles.
    double seconds = 0.0;
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    in >> std::noskipws >> seconds;
    // noskipws refuses leading blanks and the peek refuses trailing text such as "12s". fail() has
    // to come before peek(), which sets the fail bit itself on a stream already at its end. The
    // negated comparison refuses NaN as well as negative numbers.
    if (text.empty() || in.fail() || in.peek() != std::char_traits<char>::eof() ||
        !(seconds >= 0.0) || seconds > kMaxSeconds)
        return std::nullopt;
    return static_cast<std::int64_t>(std::llround(seconds * 1000.0));
}

bool readCommandLine(const std::vector<std::string>& args, const CommandLineWords& words,
                     std::string& error) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (const auto flag = words.flags.find(arg); flag != words.flags.end()) {
            flag->second();
        } else if (const auto option = words.withValue.find(arg); option != words.withValue.end()) {
            if (i + 1 >= args.size()) {
                error = arg + " needs a value";
                return false;
            }
            // The next word is taken as the value whatever it looks like: "--out --png" names a
            // folder "--png" and sets no flag.
            const std::string& value = args[++i];
            if (!option->second(value)) {
                error = "bad value for " + arg + ": \"" + value + "\"";
                return false;
            }
        } else {
            error = "unknown option \"" + arg + "\"";
            return false;
        }
    }
    return true;
}

std::optional<CaptureOptions> parseCaptureOptions(const std::vector<std::string>& args,
                                                  std::string& error) {
    CaptureOptions options;
    CommandLineWords words;
    words.flags = {
        {"--help", [&] { options.help = true; }},
        {"-h", [&] { options.help = true; }},
        {"--version", [&] { options.version = true; }},
        {"--no-video", [&] { options.video = false; }},
        {"--png", [&] { options.png = true; }},
        {"--allow-missing", [&] { options.allowMissing = true; }},
    };
    words.withValue = {
        {"--out",
         [&](const std::string& v) {
             options.outDir = v;
             return !v.empty();
         }},
        {"--data",
         [&](const std::string& v) {
             options.capture.dataDir = v;
             return !v.empty();
         }},
        {"--fps",
         [&](const std::string& v) {
             const auto fps = parseInt(v, 1, kMaxFps);
             // The 0 stored for a refused value never gets out: returning false makes the whole
             // parse return nullopt.
             options.capture.clock.fps = fps.value_or(0);
             return fps.has_value();
         }},
        {"--size",
         [&](const std::string& v) {
             return parseSize(v, options.capture.width, options.capture.height);
         }},
        {"--from",
         [&](const std::string& v) {
             const auto ms = parseSeconds(v);
             options.fromMs = ms.value_or(0);
             return ms.has_value();
         }},
        {"--to",
         [&](const std::string& v) {
             options.toMs = parseSeconds(v);
             return options.toMs.has_value();
         }},
        {"--at", [&](const std::string& v) { return parseTimes(v, options.atMs); }},
    };
    if (!readCommandLine(args, words, error))
        return std::nullopt;
    // Equal times are refused too, since the range excludes its end and would hold no frame.
    if (options.toMs && *options.toMs <= options.fromMs) {
        error = "--to must lie after --from";
        return std::nullopt;
    }
    if (!options.atMs.empty() && (options.fromMs != 0 || options.toMs)) {
        error = "--at does not go with --from or --to";
        return std::nullopt;
    }
    return options;
}

FrameSelection selectFrames(const CaptureOptions& options) {
    const FrameClock& clock = options.capture.clock;
    FrameSelection selection;
    selection.first = clock.frameAt(options.fromMs);
    // The end is exclusive: if frameAt gives 60 for it, the last frame is 59.
    if (options.toMs)
        selection.last = clock.frameAt(*options.toMs) - 1;
    for (std::int64_t ms : options.atMs)
        selection.single.push_back(clock.frameAt(ms));
    // Different times can fall on one frame. unique drops only neighbouring duplicates, so the
    // sort comes first; wanted() and lastWanted() also rely on the order.
    std::sort(selection.single.begin(), selection.single.end());
    selection.single.erase(std::unique(selection.single.begin(), selection.single.end()),
                           selection.single.end());
    return selection;
}

bool FrameSelection::wanted(std::int64_t frame) const {
    if (!single.empty())
        return std::binary_search(single.begin(), single.end(), frame);
    return frame >= first && (!last || frame <= *last);
}

std::optional<std::int64_t> FrameSelection::lastWanted() const {
    // The list is sorted, so its back is the highest frame. Without single frames or an end the
    // result is nullopt.
    if (!single.empty())
        return single.back();
    return last;
}
