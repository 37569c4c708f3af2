// How a mesh looks: a texture image or a flat colour.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <utility>

class Texture;

class Material {
public:
    Material();
    Material(const Material&) = delete;
    Material& operator=(const Material&) = delete;
    Material(Material&&) noexcept;
    Material& operator=(Material&&) noexcept;
    ~Material();

    void setName(std::string text) { nameText = std::move(text); }
    const std::string& name() const { return nameText; }

    // Giving a file name is what makes a material textured.
    void setTexturePath(std::string path);
    bool hasTexture() const { return textured; }
    const std::string& texturePath() const { return path; }
    // Takes the texture over.
    void setTexture(std::unique_ptr<Texture> loaded);
    Texture* texture() const { return image.get(); }
    // Textured and its image is loaded: only then is the texture drawn.
    bool drawsTexture() const { return textured && image; }

    // Alpha keeps its value.
    void setColour(float red, float green, float blue);
    const std::array<float, 4>& colour() const { return rgba; }

    // These do nothing without a loaded texture.
    void uploadTexture();
    void deleteTexture();
    void bindTexture() const;
    void applyColour() const;
    // Frees the texture and its pixels; its OpenGL texture is not deleted.
    void release();

private:
    std::string nameText;
    std::string path;
    bool textured = false;
    std::array<float, 4> rgba{0.5f, 0.5f, 0.5f, 1.0f};
    std::unique_ptr<Texture> image;
};
