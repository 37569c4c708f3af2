// libFuzzer target: any bytes through the 3DS reader, then the normals of
// what it read, under ASan and UBSan.
#include "gfx/Model.h"

#include <cmath>
#include <cstdlib>

namespace {
bool finite(const Mesh::Vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("BROLVANE_NO_DIALOG", "1", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Model model;
    model.load(data, size);
    // A second file into the same model, as the demo loads its list.
    model.load(data, size / 2);
    for (const std::unique_ptr<Mesh>& mesh : model.objects()) {
        mesh->computeFaceNormals();
        mesh->computeVertexNormals();
        if (mesh->verticesFilled() > mesh->vertexCount() ||
            mesh->facesFilled() > mesh->faceCount() ||
            mesh->texCoordsFilled() > mesh->vertexCount())
            std::abort();
        // Whatever the file holds, a normal is a direction or zero.
        for (const Mesh::Vec3& normal : mesh->faceNormals())
            if (!finite(normal))
                std::abort();
        for (const Mesh::Vec3& normal : mesh->vertexNormals())
            if (!finite(normal))
                std::abort();
    }
    return 0;
}
