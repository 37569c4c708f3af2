// OpenGL 1.1 and GLU as the demo calls them, for the browser, where WebGL has
// no fixed-function pipeline: matrix stacks, immediate mode, one light with
// materials and colour material, modulated textures with three components.
//
// Each vertex is taken to eye space as it is given, so matrix calls never
// break a batch; triangles pile up until some other state changes, and are
// then drawn in one call. The calls defined here take the place of
// emscripten's own (the linker prefers them), and reach WebGL through the
// emscripten_gl names.
#define GL_GLEXT_PROTOTYPES
#include "webgl/FixedFunction.h"

#include "webgl/Matrix.h"
#include "webgl/Shaders.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

extern "C" {
// The calls wrapped below must use these names for WebGL: the plain glEnable, for instance, would
// come straight back into this layer and recurse without end.
void emscripten_glEnable(GLenum capability);
void emscripten_glDisable(GLenum capability);
void emscripten_glBindTexture(GLenum target, GLuint texture);
void emscripten_glDeleteTextures(GLsizei count, const GLuint* textures);
void emscripten_glTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width,
                             GLsizei height, GLint border, GLenum format, GLenum type,
                             const void* pixels);
void emscripten_glTexParameteri(GLenum target, GLenum name, GLint value);
void emscripten_glPixelStorei(GLenum name, GLint value);
void emscripten_glBlendFunc(GLenum source, GLenum destination);
void emscripten_glDepthFunc(GLenum function);
void emscripten_glClear(GLbitfield mask);
void emscripten_glViewport(GLint x, GLint y, GLsizei width, GLsizei height);
void emscripten_glReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format,
                             GLenum type, void* pixels);
void emscripten_glFinish();
void emscripten_glFlush();
void emscripten_glGetFloatv(GLenum name, GLfloat* values);
void emscripten_glGetIntegerv(GLenum name, GLint* values);
void emscripten_glScissor(GLint x, GLint y, GLsizei width, GLsizei height);
}

namespace {

using Colour = std::array<float, 4>;

// One corner as it goes into the vertex buffer, byte for byte: 13 floats, 52 bytes, with the
// normal at byte 16, the colour at 28 and the texture coordinates at 44. build() describes this
// layout to WebGL through offsetof, so a new field also needs an attribute there if the shaders
// are to read it.
struct Vertex {
    float position[4]; // eye space
    float normal[3];   // eye space
    float colour[4];
    float texCoord[2];
};

// The initial values are OpenGL's own defaults, so a scene that sets no material is lit as on the
// desktop.
struct Material {
    Colour ambient{0.2f, 0.2f, 0.2f, 1.0f};
    Colour diffuse{0.8f, 0.8f, 0.8f, 1.0f};
    Colour specular{0.0f, 0.0f, 0.0f, 1.0f};
    Colour emission{0.0f, 0.0f, 0.0f, 1.0f};
    float shininess = 0.0f;
};

// OpenGL's defaults for light 0. The position's last component is 0, which makes it a direction
// (towards the viewer along z) and not a point.
struct Light {
    Colour ambient{0.0f, 0.0f, 0.0f, 1.0f};
    Colour diffuse{1.0f, 1.0f, 1.0f, 1.0f};
    Colour specular{1.0f, 1.0f, 1.0f, 1.0f};
    Colour position{0.0f, 0.0f, 1.0f, 0.0f}; // eye space
};

// What WebGL keeps of the state the demo sets, as the layer last set it, so
// that an attribute pop can set it again.
struct WebGLState {
    bool blend = false;
    bool depthTest = false;
    bool scissorTest = false;
    GLenum blendSource = GL_ONE;
    GLenum blendDestination = GL_ZERO;
    GLenum depthFunction = GL_LESS;
    std::array<GLint, 4> viewport{0, 0, 0, 0}; // as WebGL had them at the push
    std::array<GLint, 4> scissorBox{0, 0, 0, 0};
    GLuint boundTexture = 0;
};

// OpenGL's default ambient light of the whole scene; no call here changes it.
constexpr Colour kSceneAmbient{0.2f, 0.2f, 0.2f, 1.0f};
// The most entries a matrix stack or the attribute stack may hold. A push beyond it is ignored, so
// the stacks cannot grow without end.
constexpr std::size_t kStackDepth = 32;

// Locations in the linked program. build() fills them by position, so the order of these fields
// must match the order of the names there.
struct Uniforms {
    GLint projection, lighting, colourMaterial, lightOn, sceneAmbient;
    GLint materialAmbient, materialDiffuse, materialSpecular, materialEmission, shininess;
    GLint lightAmbient, lightDiffuse, lightSpecular, lightPosition, texturing, image;
};

// Every attribute group glPushAttrib saves, of the state the layer keeps.
struct Attributes {
    // Chooses the stack the matrix calls work on. It is part of the saved attributes, so a pop
    // also brings back the matrix mode.
    GLenum matrixMode = GL_MODELVIEW;

    // Current vertex attributes
    Colour colour{1.0f, 1.0f, 1.0f, 1.0f};
    std::array<float, 3> normal{0.0f, 0.0f, 1.0f};
    std::array<float, 2> texCoord{0.0f, 0.0f};

    // Enables and lighting
    bool lighting = false;
    bool lightOn = false;
    bool colourMaterial = false;
    bool texturing = false;
    Material material;
    Light light;

    // Copies of what WebGL was told. Restoring them is not enough by itself: popAttributes() also
    // has to send them to WebGL again.
    WebGLState webgl;
};

// The whole state of the layer. What glPushAttrib saves lives in the base class, so that one
// assignment of that base saves or restores it; matrices, textures and collected vertices stay
// outside and survive a pop untouched.
class Pipeline : public Attributes {
public:
    // Matrices
    std::vector<Matrix> modelview{identityMatrix()};
    std::vector<Matrix> projection{identityMatrix()};
    // Kept for the queries, but never applied: the demo leaves it the identity.
    std::vector<Matrix> texture{identityMatrix()};
    // The normal matrix is worked out at the first vertex after a modelview change, not at each
    // matrix call, so a chain of translations and rotations costs one calculation. It starts out
    // true because normals holds only zeros until then.
    bool normalMatrixStale = true;
    std::array<float, 9> normals{};

    // Copies of the base class part, the newest last.
    std::vector<Attributes> attributeStack;

    // Textures given an image
    std::unordered_set<GLuint> withImage;
    // OpenGL's default row alignment. The caller's value is kept because uploads set WebGL's own
    // to 4 for a moment and must put it back.
    GLint unpackAlignment = 4;

    // Primitives
    GLenum primitive = 0;
    // The corners given since glBegin, in the caller's order. They turn into triangles in batch
    // only at glEnd, when it is known how many there are.
    std::vector<Vertex> primitiveVertices;
    std::vector<Vertex> batch;

    // The matrix on top of the stack in use. The stacks never get empty, since each starts with
    // the identity and glPopMatrix leaves the last entry.
    Matrix& current() { return currentStack().back(); }
    std::vector<Matrix>& currentStack() {
        return matrixMode == GL_PROJECTION ? projection
               : matrixMode == GL_TEXTURE  ? texture
                                           : modelview;
    }

    // A projection change or any state the shaders read draws what is batched first.
    void changingMatrix() {
        // Call this before the matrix is altered. The projection reaches the shaders as a uniform
        // at the draw, so vertices batched under the old one must be drawn while it is still on
        // top. A modelview change needs no draw, as batched vertices have already been through
        // their own matrix.
        if (matrixMode == GL_PROJECTION)
            flush();
        else
            normalMatrixStale = true;
    }

    // Takes a copy of the current normal, colour and texture coordinates along with the position,
    // so later calls that change them leave the vertices already given alone.
    void vertex(float x, float y, float z) {
        if (normalMatrixStale) {
            normals = normalMatrix(modelview.back());
            normalMatrixStale = false;
        }
        // All four components are kept, since the projection is applied later, at the draw.
        const Vec4 eye = transform(modelview.back(), {x, y, z, 1.0f});
        const auto n = transformNormal(normals, normal[0], normal[1], normal[2]);
        primitiveVertices.push_back({{eye.x, eye.y, eye.z, eye.w},
                                     {n[0], n[1], n[2]},
                                     {colour[0], colour[1], colour[2], colour[3]},
                                     {texCoord[0], texCoord[1]}});
    }

    // Turns the corners collected since glBegin into separate triangles at the end of the batch.
    // Triangles and quads are the two kinds handled; corners given under another mode are dropped.
    void endPrimitive() {
        const std::vector<Vertex>& v = primitiveVertices;
        if (primitive == GL_TRIANGLES) {
            // Corners that make no whole triangle are left out, as OpenGL does: of 7 corners, 7 /
            // 3 * 3 = 6 are taken. A stray one would shift the corners of every later triangle in
            // the batch.
            batch.insert(batch.end(), v.begin(), v.begin() + static_cast<long>(v.size() / 3 * 3));
        } else if (primitive == GL_QUADS) {
            // WebGL has no quads, so each becomes two triangles along the diagonal from corner 0
            // to corner 2, with the same winding: 8 corners give 12 vertices. One to three left
            // over at the end are skipped.
            for (std::size_t q = 0; q + 3 < v.size(); q += 4)
                for (const std::size_t corner : {0u, 1u, 2u, 0u, 2u, 3u})
                    batch.push_back(v[q + corner]);
        }
        primitiveVertices.clear();
        // With no mode set, a glEnd without its glBegin adds nothing.
        primitive = 0;
    }

    // The colour goes into each vertex, so changing it between vertices, even within one triangle,
    // costs no draw call.
    void setColour(Colour c) {
        colour = c;
        // Colour material: the current colour is the material's ambient and
        // diffuse, and stays so after it is switched off.
        // The shaders read it from the vertices meanwhile: no batch ends here.
        if (colourMaterial) {
            material.ambient = c;
            material.diffuse = c;
        }
    }

    // The capabilities the shaders stand in for are kept here; WebGL has the others.
    void setCapability(GLenum capability, bool on) {
        // Comes before any flag changes, because flush() reads the flags as they are now and the
        // batch belongs to the old ones. It is done even if the capability already has the value
        // asked for.
        flush();
        switch (capability) {
        case GL_LIGHTING:
            lighting = on;
            break;
        case GL_LIGHT0:
            lightOn = on;
            break;
        case GL_TEXTURE_2D:
            texturing = on;
            break;
        case GL_COLOR_MATERIAL:
            colourMaterial = on;
            // Switching it on takes over the current colour at once, without waiting for the next
            // glColor call.
            if (on)
                material.ambient = material.diffuse = colour;
            break;
        // Not passed on, since WebGL does not know this capability and would raise an error.
        case GL_NORMALIZE:
            break;
        case GL_BLEND:
            // Stored as well as sent, so that a later attribute pop can send the old value again.
            webgl.blend = on;
            enableInWebGL(capability, on);
            break;
        case GL_DEPTH_TEST:
            webgl.depthTest = on;
            enableInWebGL(capability, on);
            break;
        case GL_SCISSOR_TEST:
            webgl.scissorTest = on;
            enableInWebGL(capability, on);
            break;
        default:
            enableInWebGL(capability, on);
            break;
        }
    }

    void popAttributes() {
        // A pop without a push changes nothing.
        if (attributeStack.empty())
            return;
        // The batch was built under the state about to be replaced, so it is drawn first.
        flush();
        // Assigns only the base class part. Without the cast to it, the line would not compile,
        // and the matrices and the batch are meant to stay as they are.
        static_cast<Attributes&>(*this) = attributeStack.back();
        attributeStack.pop_back();
        // The shaders' part of the state takes effect at the next flush by itself, but WebGL keeps
        // its own, so each value is sent again, changed or not.
        enableInWebGL(GL_BLEND, webgl.blend);
        enableInWebGL(GL_DEPTH_TEST, webgl.depthTest);
        enableInWebGL(GL_SCISSOR_TEST, webgl.scissorTest);
        emscripten_glScissor(webgl.scissorBox[0], webgl.scissorBox[1], webgl.scissorBox[2],
                             webgl.scissorBox[3]);
        emscripten_glBlendFunc(webgl.blendSource, webgl.blendDestination);
        emscripten_glDepthFunc(webgl.depthFunction);
        emscripten_glViewport(webgl.viewport[0], webgl.viewport[1], webgl.viewport[2],
                              webgl.viewport[3]);
        emscripten_glBindTexture(GL_TEXTURE_2D, webgl.boundTexture);
    }

    // Draws everything batched with the state as it stands now. Whoever changes state that affects
    // drawing must therefore call it before the change, not after. With nothing batched it returns
    // at once, so a row of state calls costs little.
    void flush() {
        if (batch.empty())
            return;
        // Built at the first draw and not in the constructor, so the pipeline may come into being
        // before there is a WebGL context.
        if (!program)
            build();
        glUseProgram(program);
        // The matrix is sent without transposing, so its 16 values must be in OpenGL's column
        // order, the same order glLoadMatrixf takes.
        glUniformMatrix4fv(uniforms.projection, 1, GL_FALSE, projection.back().data());
        glUniform1i(uniforms.lighting, lighting);
        glUniform1i(uniforms.colourMaterial, colourMaterial);
        glUniform1i(uniforms.lightOn, lightOn);
        glUniform4fv(uniforms.sceneAmbient, 1, kSceneAmbient.data());
        glUniform4fv(uniforms.materialAmbient, 1, material.ambient.data());
        glUniform4fv(uniforms.materialDiffuse, 1, material.diffuse.data());
        glUniform4fv(uniforms.materialSpecular, 1, material.specular.data());
        glUniform4fv(uniforms.materialEmission, 1, material.emission.data());
        glUniform1f(uniforms.shininess, material.shininess);
        glUniform4fv(uniforms.lightAmbient, 1, light.ambient.data());
        glUniform4fv(uniforms.lightDiffuse, 1, light.diffuse.data());
        glUniform4fv(uniforms.lightSpecular, 1, light.specular.data());
        glUniform4fv(uniforms.lightPosition, 1, light.position.data());
        // A texture without an image leaves the unit off, as OpenGL does.
        glUniform1i(uniforms.texturing,
                    texturing && webgl.boundTexture != 0 && withImage.contains(webgl.boundTexture));
        // The layer never switches texture units, so the sampler reads unit 0, where glBindTexture
        // puts the texture.
        glUniform1i(uniforms.image, 0);
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        // Gives the buffer new contents under the same name, so the attribute pointers set in
        // build() stay valid whatever the batch's size.
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(batch.size() * sizeof(Vertex)),
                     batch.data(), GL_STREAM_DRAW);
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(batch.size()));
        // Without this the same triangles would be drawn again at the next state change. The
        // vector keeps its memory for the next batch.
        batch.clear();
    }

private:
    static void enableInWebGL(GLenum capability, bool on) {
        if (on)
            emscripten_glEnable(capability);
        else
            emscripten_glDisable(capability);
    }

    // Runs once, as program is nonzero afterwards. It leaves the vertex array bound, and flush()
    // relies on that: it binds the buffer but never the vertex array again.
    void build() {
        std::string error;
        program = linkProgram(fixedFunctionShaders(), error);
        // Without its program the layer would draw nothing, and say nothing.
        if (!program) {
            std::fprintf(stderr, "ERROR: the WebGL shaders: %s\n", error.c_str());
            std::abort();
        }
        const auto at = [this](const char* name) { return glGetUniformLocation(program, name); };
        // Filled by position, in the order of the fields of Uniforms. A name the program does not
        // have gives -1, and WebGL then ignores the values sent to it without an error.
        uniforms = {at("projection"),       at("lighting"),
                    at("colourMaterial"),   at("lightOn"),
                    at("sceneAmbient"),     at("materialAmbient"),
                    at("materialDiffuse"),  at("materialSpecular"),
                    at("materialEmission"), at("shininess"),
                    at("lightAmbient"),     at("lightDiffuse"),
                    at("lightSpecular"),    at("lightPosition"),
                    at("texturing"),        at("image")};

        glGenVertexArrays(1, &vertexArray);
        glBindVertexArray(vertexArray);
        glGenBuffers(1, &buffer);
        // Has to come before the attribute pointers, since each pointer remembers the buffer bound
        // at the time of its call.
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        const auto attribute = [](Attribute index, GLint size, std::size_t offset) {
            glEnableVertexAttribArray(index);
            glVertexAttribPointer(index, size, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                                  reinterpret_cast<const void*>(offset));
        };
        attribute(kPosition, 4, offsetof(Vertex, position));
        attribute(kNormal, 3, offsetof(Vertex, normal));
        attribute(kColour, 4, offsetof(Vertex, colour));
        attribute(kTexCoord, 2, offsetof(Vertex, texCoord));
    }

    GLuint program = 0;
    GLuint vertexArray = 0;
    GLuint buffer = 0;
    Uniforms uniforms{};
};

// Created at the first call, so a GL call made during the start-up of another source file finds it
// ready.
Pipeline& pipeline() {
    static Pipeline instance;
    return instance;
}

// Reads four floats, so a caller must pass that many even where only three matter.
Colour colourOf(const GLfloat* values) {
    return {values[0], values[1], values[2], values[3]};
}

// The pixels of an upload as tightly packed RGBA with opaque alpha: the
// demo's textures keep three components whatever the image holds.
std::vector<std::uint8_t> opaqueRgba(GLsizei width, GLsizei height, GLenum format,
                                     const std::uint8_t* pixels, GLint alignment) {
    // The caller lets through just the three formats told apart here, so the last case means RGBA.
    const std::size_t channels = format == GL_LUMINANCE ? 1 : format == GL_RGB ? 3 : 4;
    const std::size_t rowBytes = static_cast<std::size_t>(width) * channels;
    const std::size_t align = static_cast<std::size_t>(std::max(alignment, 1));
    // Rows in the source are padded to the alignment. An RGB row 5 pixels wide has 15 bytes, and
    // with alignment 4 it takes (15 + 3) / 4 * 4 = 16, so the next row starts one byte later than
    // the pixels end.
    const std::size_t stride = (rowBytes + align - 1) / align * align;
    std::vector<std::uint8_t> out(static_cast<std::size_t>(width) * height * 4);
    for (GLsizei y = 0; y < height; ++y)
        for (GLsizei x = 0; x < width; ++x) {
            const std::uint8_t* in = pixels + static_cast<std::size_t>(y) * stride +
                                     static_cast<std::size_t>(x) * channels;
            std::uint8_t* to = &out[(static_cast<std::size_t>(y) * width + x) * 4];
            to[0] = in[0];
            // A luminance image has one byte a pixel, which goes into red, green and blue alike to
            // give grey.
            to[1] = channels == 1 ? in[0] : in[1];
            to[2] = channels == 1 ? in[0] : in[2];
            to[3] = 255;
        }
    return out;
}

} // namespace

// Call this at the end of a frame. The last triangles wait for a state change that may not come,
// and the next glClear would draw them only to wipe them away.
void finishFixedFunctionFrame() {
    pipeline().flush();
}

extern "C" {

// Matrices

void glMatrixMode(GLenum mode) {
    pipeline().matrixMode = mode;
}

void glLoadIdentity() {
    Pipeline& p = pipeline();
    // Must precede the assignment, since it may draw with the old projection.
    p.changingMatrix();
    p.current() = identityMatrix();
}

void glPushMatrix() {
    Pipeline& p = pipeline();
    auto& stack = p.currentStack();
    // The new top equals the old one, so nothing needs drawing and the normal matrix stays valid.
    if (stack.size() < kStackDepth)
        stack.push_back(stack.back());
}

void glPopMatrix() {
    Pipeline& p = pipeline();
    auto& stack = p.currentStack();
    // The last entry is never removed, because current() needs one to return.
    if (stack.size() > 1) {
        p.changingMatrix();
        stack.pop_back();
    }
}

void glLoadMatrixf(const GLfloat* values) {
    Pipeline& p = pipeline();
    p.changingMatrix();
    std::copy(values, values + 16, p.current().begin());
}

void glMultMatrixf(const GLfloat* values) {
    Pipeline& p = pipeline();
    p.changingMatrix();
    Matrix m;
    std::copy(values, values + 16, m.begin());
    // The current matrix is the left factor, as in OpenGL: the transformation given last is the
    // first to act on a vertex.
    p.current() = multiply(p.current(), m);
}

void glTranslatef(GLfloat x, GLfloat y, GLfloat z) {
    // The temporary matrix lives until the end of the whole statement, so its pointer is good
    // during the call, which copies the values.
    glMultMatrixf(translation(x, y, z).data());
}

void glRotatef(GLfloat degrees, GLfloat x, GLfloat y, GLfloat z) {
    glMultMatrixf(rotation(degrees, x, y, z).data());
}

void glOrtho(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble nearPlane,
             GLdouble farPlane) {
    glMultMatrixf(orthographic(static_cast<float>(left), static_cast<float>(right),
                               static_cast<float>(bottom), static_cast<float>(top),
                               static_cast<float>(nearPlane), static_cast<float>(farPlane))
                      .data());
}

void gluPerspective(GLdouble fieldOfView, GLdouble aspect, GLdouble nearPlane, GLdouble farPlane) {
    glMultMatrixf(perspective(fieldOfView, aspect, nearPlane, farPlane).data());
}

// Immediate mode

void glBegin(GLenum mode) {
    Pipeline& p = pipeline();
    p.primitive = mode;
    // Drops vertices given outside a glBegin and glEnd pair, which would otherwise become part of
    // this primitive.
    p.primitiveVertices.clear();
}

void glEnd() {
    pipeline().endPrimitive();
}

void glVertex3f(GLfloat x, GLfloat y, GLfloat z) {
    pipeline().vertex(x, y, z);
}

void glVertex2f(GLfloat x, GLfloat y) {
    pipeline().vertex(x, y, 0.0f);
}

void glNormal3f(GLfloat x, GLfloat y, GLfloat z) {
    pipeline().normal = {x, y, z};
}

void glTexCoord2f(GLfloat s, GLfloat t) {
    pipeline().texCoord = {s, t};
}

void glColor4f(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha) {
    pipeline().setColour({red, green, blue, alpha});
}

void glColor3f(GLfloat red, GLfloat green, GLfloat blue) {
    glColor4f(red, green, blue, 1.0f);
}

void glColor3fv(const GLfloat* values) {
    glColor4f(values[0], values[1], values[2], 1.0f);
}

// Lighting and materials

void glLightfv(GLenum light, GLenum name, const GLfloat* values) {
    // The shaders know one light; settings for the others are ignored.
    if (light != GL_LIGHT0)
        return;
    Pipeline& p = pipeline();
    p.flush();
    switch (name) {
    case GL_AMBIENT:
        p.light.ambient = colourOf(values);
        break;
    case GL_DIFFUSE:
        p.light.diffuse = colourOf(values);
        break;
    case GL_SPECULAR:
        p.light.specular = colourOf(values);
        break;
    case GL_POSITION: {
        // Kept in eye space, under the modelview matrix of this call.
        const Vec4 eye =
            transform(p.modelview.back(), {values[0], values[1], values[2], values[3]});
        // A direction (last component 0) is turned but not moved by the matrix, while a point is
        // both. With a translation of -5 along z, (0, 0, 1, 0) stays as it is, but (0, 0, 1, 1)
        // becomes (0, 0, -4, 1).
        p.light.position = {eye.x, eye.y, eye.z, eye.w};
        break;
    }
    default:
        break;
    }
}

void glMaterialfv(GLenum face, GLenum name, const GLfloat* values) {
    // Two-sided lighting is off: the front material lights both sides.
    if (face == GL_BACK)
        return;
    Pipeline& p = pipeline();
    p.flush();
    Material& m = p.material;
    // While colour material is on, the colour sets ambient and diffuse.
    const bool tracked = p.colourMaterial;
    switch (name) {
    case GL_AMBIENT:
        if (!tracked)
            m.ambient = colourOf(values);
        break;
    case GL_DIFFUSE:
        if (!tracked)
            m.diffuse = colourOf(values);
        break;
    case GL_AMBIENT_AND_DIFFUSE:
        if (!tracked)
            m.ambient = m.diffuse = colourOf(values);
        break;
    case GL_SPECULAR:
        m.specular = colourOf(values);
        break;
    case GL_EMISSION:
        m.emission = colourOf(values);
        break;
    case GL_SHININESS:
        // Reads a single value, unlike the colours above, and keeps it in OpenGL's range: 200
        // becomes 128.
        m.shininess = std::clamp(values[0], 0.0f, 128.0f);
        break;
    default:
        break;
    }
}

void glMaterialf(GLenum face, GLenum name, GLfloat value) {
    // Passes the address of one float, so it is for GL_SHININESS only; the colour names would read
    // four.
    glMaterialfv(face, name, &value);
}

void glShadeModel(GLenum) {
    // Only smooth shading is drawn; it is also OpenGL's default.
}

void glHint(GLenum, GLenum) {
    // WebGL interpolates with perspective correction anyway.
}

// State

void glEnable(GLenum capability) {
    pipeline().setCapability(capability, true);
}

void glDisable(GLenum capability) {
    pipeline().setCapability(capability, false);
}

void glBlendFunc(GLenum source, GLenum destination) {
    Pipeline& p = pipeline();
    p.flush();
    p.webgl.blendSource = source;
    p.webgl.blendDestination = destination;
    emscripten_glBlendFunc(source, destination);
}

void glDepthFunc(GLenum function) {
    Pipeline& p = pipeline();
    p.flush();
    p.webgl.depthFunction = function;
    emscripten_glDepthFunc(function);
}

void glViewport(GLint x, GLint y, GLsizei width, GLsizei height) {
    // No copy is kept here, because glPushAttrib asks WebGL for the viewport when it needs it.
    pipeline().flush();
    emscripten_glViewport(x, y, width, height);
}

// Every group is saved whatever the mask: what the layer keeps is small.
void glPushAttrib(GLbitfield) {
    Pipeline& p = pipeline();
    // At 32 saved entries a further push is ignored.
    if (p.attributeStack.size() == kStackDepth)
        return;
    // Read before the copy below is made, so that the saved entry holds them.
    emscripten_glGetIntegerv(GL_VIEWPORT, p.webgl.viewport.data());
    emscripten_glGetIntegerv(GL_SCISSOR_BOX, p.webgl.scissorBox.data());
    // Copies only the Attributes part of the pipeline. Nothing is drawn, as a push changes no
    // state.
    p.attributeStack.push_back(p);
}

void glPopAttrib() {
    pipeline().popAttributes();
}

// The matrices are the layer's own; anything else WebGL answers.
void glGetFloatv(GLenum name, GLfloat* values) {
    Pipeline& p = pipeline();
    // Matrix calls take effect here at once, so the answer is current even with triangles still
    // waiting.
    const Matrix* matrix = name == GL_MODELVIEW_MATRIX    ? &p.modelview.back()
                           : name == GL_PROJECTION_MATRIX ? &p.projection.back()
                           : name == GL_TEXTURE_MATRIX    ? &p.texture.back()
                                                          : nullptr;
    if (matrix)
        std::copy(matrix->begin(), matrix->end(), values);
    else
        emscripten_glGetFloatv(name, values);
}

void glClear(GLbitfield mask) {
    // What was drawn before the clear must be wiped by it. Left in the batch, it would show up on
    // top of the cleared picture.
    pipeline().flush();
    emscripten_glClear(mask);
}

void glFinish() {
    pipeline().flush();
    emscripten_glFinish();
}

void glFlush() {
    pipeline().flush();
    emscripten_glFlush();
}

// Textures

void glBindTexture(GLenum target, GLuint texture) {
    Pipeline& p = pipeline();
    p.flush();
    p.webgl.boundTexture = texture;
    emscripten_glBindTexture(target, texture);
}

void glDeleteTextures(GLsizei count, const GLuint* textures) {
    Pipeline& p = pipeline();
    // The waiting triangles may use one of these textures, so they are drawn while it still
    // exists.
    p.flush();
    for (GLsizei i = 0; i < count; ++i) {
        // OpenGL may hand out the same name again, and the new texture must not count as having an
        // image before it gets one.
        p.withImage.erase(textures[i]);
        // Deleting the bound texture makes WebGL bind 0 in its place; the copy follows.
        if (textures[i] == p.webgl.boundTexture)
            p.webgl.boundTexture = 0;
    }
    emscripten_glDeleteTextures(count, textures);
}

void glPixelStorei(GLenum name, GLint value) {
    Pipeline& p = pipeline();
    // Nothing is drawn first, since the alignment matters only to later uploads.
    if (name == GL_UNPACK_ALIGNMENT)
        p.unpackAlignment = value;
    emscripten_glPixelStorei(name, value);
}

// The internal format is ignored: every image is stored as RGBA with opaque alpha. An upload of a
// kind not handled returns without a word, and a texture that had no image still counts as having
// none.
void glTexImage2D(GLenum target, GLint level, GLint, GLsizei width, GLsizei height, GLint border,
                  GLenum format, GLenum type, const void* pixels) {
    Pipeline& p = pipeline();
    p.flush();
    const bool known = format == GL_LUMINANCE || format == GL_RGB || format == GL_RGBA;
    if (target != GL_TEXTURE_2D || level != 0 || border != 0 || type != GL_UNSIGNED_BYTE ||
        !known || !pixels || width <= 0 || height <= 0)
        return;
    const auto rgba = opaqueRgba(width, height, format, static_cast<const std::uint8_t*>(pixels),
                                 p.unpackAlignment);
    // The converted rows have no padding. With a caller's alignment of 8, WebGL would expect a row
    // of 3 pixels to take 16 bytes and not 12, and would read the rows askew.
    emscripten_glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    emscripten_glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                            rgba.data());
    emscripten_glPixelStorei(GL_UNPACK_ALIGNMENT, p.unpackAlignment);
    // From here on flush() lets this texture be used.
    p.withImage.insert(p.webgl.boundTexture);
}

void glTexParameteri(GLenum target, GLenum name, GLint value) {
    // Filtering and wrapping apply at the time of the draw, so the batch is drawn with the old
    // values first.
    pipeline().flush();
    emscripten_glTexParameteri(target, name, value);
}

// Reading back: WebGL reads RGBA only; B, G, R, A bytes (the capture's) are
// those with red and blue swapped.

void glReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,
                  void* pixels) {
    // Triangles still waiting belong in the picture that is read.
    pipeline().flush();
    const bool bgra =
        format == GL_BGRA && (type == GL_UNSIGNED_BYTE || type == GL_UNSIGNED_INT_8_8_8_8_REV);
    if (!bgra) {
        emscripten_glReadPixels(x, y, width, height, format, type, pixels);
        return;
    }
    emscripten_glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    auto* bytes = static_cast<std::uint8_t*>(pixels);
    // Four bytes a pixel, so the caller's buffer must hold width * height * 4 of them.
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    // Swapped in place in the caller's buffer: the bytes 10, 20, 30, 255 become 30, 20, 10, 255.
    for (std::size_t i = 0; i < count; ++i)
        std::swap(bytes[i * 4], bytes[i * 4 + 2]);
}

} // extern "C"
