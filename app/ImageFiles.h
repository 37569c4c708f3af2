// Image files of the data read and decoded ahead of their turn, handed out in
// list order with the boxes the loading shows for them.
#pragma once

#include "app/OrderedWork.h"
#include "demo_engine/io/FileSource.h"
#include "gfx/ImageLoader.h"
#include "gfx/Texture.h"

#include <vector>

inline constexpr const char* kLoadingCaption = "DemoInit";

// A loading box captioned "DemoInit": format takes the name, then the reason.
void showLoadingError(const char* format, const char* name, const char* reason = "");

// The archive's reader shows nothing, so its files are read on a few worker
// threads; the disk reader shows its own boxes, so each of its files is read
// in its turn and every box comes in order.
unsigned readingWorkers(const FileSource& source);

enum class ImageResult { Loaded, Unreadable, Undecodable };

// One image file read and decoded, with what went wrong; nothing shown yet.
struct DecodedImage {
    ImageResult result = ImageResult::Unreadable;
    ImageLoader loader; // its message, and the decoder's box to show
    Texture texture;    // the image, when loaded
};

// The images of `names` in their order; the work starts at construction.
// Source and names must outlive it.
class ImageFiles {
public:
    ImageFiles(const FileSource& source, std::vector<const char*> names);

    // Fills `texture` from file i, or shows why it cannot.
    ImageResult take(std::size_t i, Texture& texture);

private:
    std::vector<const char*> files;
    OrderedWork<DecodedImage> work;
};
