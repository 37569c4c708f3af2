// A list of borrowed file names in the order they were added.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

class NameList {
public:
    // The text is not copied: it must outlive the list (the demo passes literals).
    void add(const char* name) { names.push_back(name); }
    std::span<const char* const> get() const { return names; }
    std::uint32_t count() const { return static_cast<std::uint32_t>(names.size()); }

private:
    std::vector<const char*> names;
};
