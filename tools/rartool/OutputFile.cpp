/*
 * Output goes to a temporary file beside the target, which a rename then turns into the target.
 * The order is write, close, commit; if commit is not reached, the destructor deletes the
 * temporary file.
 */
#include "tools/rartool/OutputFile.h"

#include <random>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

// A name in the target's folder that no file has yet.
fs::path freeNameBeside(const fs::path& target) {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        // For "out.rar" this gives a name like ".out.rar.4711.part". It stays in the target's
        // folder so that commit can rename it without crossing file systems.
        const fs::path candidate =
            target.parent_path() / (target.filename().string().insert(0, 1, '.') + "." +
                                    std::to_string(random() % 1000000) + ".part");
        // symlink_status does not follow links, so a dangling link also counts as a taken name.
        std::error_code error;
        if (!fs::exists(fs::symlink_status(candidate, error)))
            return candidate;
    }
    throw std::runtime_error("cannot find a free temporary name beside \"" + target.string() +
                             "\"");
}

} // namespace

// The temporary name is built from the member target, which is declared, and so initialized,
// before temporary.
OutputFile::OutputFile(fs::path targetPath)
    : target(std::move(targetPath)), temporary(freeNameBeside(target)) {
    file.open(temporary, std::ios::binary | std::ios::trunc);
    if (!file)
        throw std::runtime_error("cannot write \"" + target.string() + "\"");
}

OutputFile::~OutputFile() {
    if (committed)
        return;
    // Closed before removal because Windows does not delete a file that is still open this way.
    file.close();
    std::error_code ignored;
    fs::remove(temporary, ignored);
}

void OutputFile::write(std::span<const std::uint8_t> bytes) {
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    if (!file)
        throw std::runtime_error("cannot write \"" + target.string() + "\"");
}

void OutputFile::close() {
    // Buffered bytes may reach the disk only now, so a full disk can first show here.
    file.close();
    if (!file)
        throw std::runtime_error("cannot write \"" + target.string() + "\"");
}

void OutputFile::commit() {
    std::error_code error;
    fs::rename(temporary, target, error);
    if (error)
        throw std::runtime_error("cannot write \"" + target.string() + "\": " + error.message());
    committed = true;
}
