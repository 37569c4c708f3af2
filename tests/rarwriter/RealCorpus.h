// Files that no one here wrote, from the Debian packages of scripts/packages/test-rar.txt:
// text, TGA pictures, 3DS models and sampled sound, about 18 MB in 322 files.
#pragma once

#include "tests/rarwriter/SampleData.h"

#include <string>
#include <vector>

struct CorpusEntry {
    std::string name; // the file's path, with backslashes and without the leading one
    std::string kind; // "text", "tga", "3ds" or "sound"
    Bytes data;
};

// Every file found, sorted by kind and path; empty when the packages are missing.
std::vector<CorpusEntry> realCorpus();
