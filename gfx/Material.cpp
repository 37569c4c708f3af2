/*
 * Keeps a material's path, colour and optional image, and passes texture calls on to the image if
 * there is one.
 */
#include "gfx/Material.h"

#include "gfx/Texture.h"

#include <GL/gl.h>

// Defaulted here, where Texture is complete, as the unique_ptr needs to delete it.
Material::Material() = default;
Material::Material(Material&&) noexcept = default;
Material& Material::operator=(Material&&) noexcept = default;
Material::~Material() = default;

void Material::setTexturePath(std::string newPath) {
    path = std::move(newPath);
    textured = true;
}

void Material::setTexture(std::unique_ptr<Texture> loaded) {
    image = std::move(loaded);
}

void Material::setColour(float red, float green, float blue) {
    rgba[0] = red;
    rgba[1] = green;
    rgba[2] = blue;
}

void Material::uploadTexture() {
    if (image)
        image->upload();
}

void Material::deleteTexture() {
    if (image)
        image->deleteGLTexture();
}

void Material::bindTexture() const {
    if (image)
        image->bind();
}

void Material::applyColour() const {
    glColor3fv(rgba.data());
}

// Call deleteTexture before this: once the image is gone, it does nothing.
void Material::release() {
    image.reset();
}
