// The two independent XM players the song is checked against: libxmp and
// libopenmpt, each loading a module from memory.
#pragma once

#include <libopenmpt/libopenmpt.h>
#include <xmp.h>

#include <cstdint>
#include <string>
#include <vector>

class XmpModule {
public:
    explicit XmpModule(const std::vector<std::uint8_t>& bytes) : context_(xmp_create_context()) {
        loaded_ = xmp_load_module_from_memory(context_, bytes.data(),
                                              static_cast<long>(bytes.size())) == 0;
        if (loaded_)
            xmp_get_module_info(context_, &info_);
    }
    ~XmpModule() {
        if (loaded_)
            xmp_release_module(context_);
        xmp_free_context(context_);
    }
    XmpModule(const XmpModule&) = delete;
    XmpModule& operator=(const XmpModule&) = delete;

    bool loaded() const { return loaded_; }
    const xmp_module& module() const { return *info_.mod; }
    xmp_context context() const { return context_; }

private:
    xmp_context context_;
    bool loaded_ = false;
    xmp_module_info info_{};
};

class OpenmptModule {
public:
    explicit OpenmptModule(const std::vector<std::uint8_t>& bytes)
        : module_(openmpt_module_create_from_memory2(bytes.data(), bytes.size(), nullptr, nullptr,
                                                     nullptr, nullptr, nullptr, nullptr, nullptr)) {
    }
    ~OpenmptModule() {
        if (module_)
            openmpt_module_destroy(module_);
    }
    OpenmptModule(const OpenmptModule&) = delete;
    OpenmptModule& operator=(const OpenmptModule&) = delete;

    openmpt_module* get() const { return module_; }
    // What libopenmpt logged while loading.
    const std::vector<std::string>& log() const { return log_; }
    std::string metadata(const char* key) const {
        const char* value = openmpt_module_get_metadata(module_, key);
        std::string text = value ? value : "";
        openmpt_free_string(value);
        return text;
    }

private:
    static void keepLog(const char* message, void* log) {
        static_cast<std::vector<std::string>*>(log)->push_back(message);
    }

    std::vector<std::string> log_;
    openmpt_module* module_;
};

// A cell that starts a note, where the order list plays it.
struct PlayedNote {
    int order, row, channel, note;
    bool operator==(const PlayedNote&) const = default;
};

// libxmp numbers notes from its own C-0 and keeps key-off and cut above them.
inline std::vector<PlayedNote> xmpNotes(const XmpModule& m, const std::vector<int>& channels) {
    std::vector<PlayedNote> notes;
    const xmp_module& mod = m.module();
    for (int order = 0; order < mod.len; ++order) {
        const xmp_pattern* p = mod.xxp[mod.xxo[order]];
        for (int row = 0; row < p->rows; ++row)
            for (int c : channels) {
                const int note = mod.xxt[p->index[c]]->event[row].note;
                if (note > 0 && note <= XMP_MAX_KEYS)
                    notes.push_back({order, row, c, note});
            }
    }
    return notes;
}

// libopenmpt numbers notes from 1 = C-0; key-off, cut and fade lie above 120.
inline std::vector<PlayedNote> openmptNotes(const OpenmptModule& m,
                                            const std::vector<int>& channels) {
    std::vector<PlayedNote> notes;
    openmpt_module* mod = m.get();
    for (int order = 0; order < openmpt_module_get_num_orders(mod); ++order) {
        const int pattern = openmpt_module_get_order_pattern(mod, order);
        for (int row = 0; row < openmpt_module_get_pattern_num_rows(mod, pattern); ++row)
            for (int c : channels) {
                const int note = openmpt_module_get_pattern_row_channel_command(
                    mod, pattern, row, c, OPENMPT_MODULE_COMMAND_NOTE);
                if (note > 0 && note <= 120)
                    notes.push_back({order, row, c, note});
            }
    }
    return notes;
}
