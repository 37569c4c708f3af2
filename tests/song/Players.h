// The two independent XM players the song is checked against: libxmp and
// libopenmpt, each loading a module from memory.
#pragma once

#include <libopenmpt/libopenmpt.h>
#include <xmp.h>

#include <cstdint>
#include <string>
#include <vector>

// Owns a libxmp context and the module loaded into it. Loading happens in the constructor and
// failure is reported by loaded(), not by an exception.
class XmpModule {
public:
    explicit XmpModule(const std::vector<std::uint8_t>& bytes) : xmpContext(xmp_create_context()) {
        // libxmp returns 0 for success. The module info is fetched only then, and after a failure
        // `info` stays zeroed.
        moduleLoaded = xmp_load_module_from_memory(xmpContext, bytes.data(),
                                                   static_cast<long>(bytes.size())) == 0;
        if (moduleLoaded)
            xmp_get_module_info(xmpContext, &info);
    }
    ~XmpModule() {
        // The module has to be released before its context is freed, and only if one was loaded.
        if (moduleLoaded)
            xmp_release_module(xmpContext);
        xmp_free_context(xmpContext);
    }
    // A copy would share the context, and both destructors would free it.
    XmpModule(const XmpModule&) = delete;
    XmpModule& operator=(const XmpModule&) = delete;

    bool loaded() const { return moduleLoaded; }
    // Call only when loaded() is true, since `info.mod` is null otherwise. The reference ends with
    // this object.
    const xmp_module& module() const { return *info.mod; }
    xmp_context context() const { return xmpContext; }

private:
    xmp_context xmpContext;
    bool moduleLoaded = false;
    xmp_module_info info{};
};

// Owns a libopenmpt module and the messages from loading it. If loading fails, get() returns null.
class OpenmptModule {
public:
    explicit OpenmptModule(const std::vector<std::uint8_t>& bytes)
        : module(openmpt_module_create_from_memory2(bytes.data(), bytes.size(), keepLog, &loadLog,
                                                    nullptr, nullptr, nullptr, nullptr, nullptr)) {}
    ~OpenmptModule() {
        if (module)
            openmpt_module_destroy(module);
    }
    OpenmptModule(const OpenmptModule&) = delete;
    OpenmptModule& operator=(const OpenmptModule&) = delete;

    openmpt_module* get() const { return module; }
    // What libopenmpt logged while loading.
    const std::vector<std::string>& log() const { return loadLog; }
    std::string metadata(const char* key) const {
        const char* value = openmpt_module_get_metadata(module, key);
        // The library allocated this string, so it is copied before being handed back to
        // openmpt_free_string(). A null result becomes an empty string.
        std::string text = value ? value : "";
        openmpt_free_string(value);
        return text;
    }

private:
    // Static because the C library takes a plain function pointer; the vector to fill comes in
    // through the user pointer.
    static void keepLog(const char* message, void* log) {
        static_cast<std::vector<std::string>*>(log)->push_back(message);
    }

    // Must stay declared before `module`. Members are initialised in this order, and creating the
    // module already writes messages into the log.
    std::vector<std::string> loadLog;
    openmpt_module* module;
};

// A cell that starts a note, where the order list plays it.
struct PlayedNote {
    // `order` is the position in the order list, not the pattern number, so a pattern played twice
    // yields its notes twice.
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
                // A pattern holds only track numbers, so the cell is found through the channel's
                // track. A note of 0 is an empty cell.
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
    // Walks orders, rows and channels in the same nesting as xmpNotes(), so both lists come out in
    // the same sequence.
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
