/*
 * Holds the GLSL sources of the two shader stages and turns a pair of sources into a linked
 * program. linkProgram compiles the vertex stage, then the fragment stage, then links, and stops
 * at the first step that fails. Success travels as an empty error string, failure as a log headed
 * by the step's name. A current GL context is needed, and the define must precede the GL headers
 * for them to declare the shader functions.
 */
#define GL_GLEXT_PROTOTYPES
#include "webgl/Shaders.h"

#include <GL/glext.h>

#include <vector>

namespace {

// The version directive must stand on the first line, so the text starts right after the bracket.
// Positions and normals must arrive in eye space, since only the projection is applied here, and
// normals at unit length, since they are not normalised. Colour material replaces ambient and
// diffuse but leaves specular and emission to the material. A light with w = 0 is a direction
// rather than a point. Zero shininess is handled apart because pow(0, 0) is undefined.
constexpr char kVertexShader[] = R"(#version 300 es
uniform mat4 projection;
uniform bool lighting;
uniform bool colourMaterial;
uniform bool lightOn;
uniform vec4 sceneAmbient;
uniform vec4 materialAmbient;
uniform vec4 materialDiffuse;
uniform vec4 materialSpecular;
uniform vec4 materialEmission;
uniform float shininess;
uniform vec4 lightAmbient;
uniform vec4 lightDiffuse;
uniform vec4 lightSpecular;
uniform vec4 lightPosition;
in vec4 position;
in vec3 normal;
in vec4 colour;
in vec2 texCoord;
out vec4 shade;
out vec2 coord;
void main() {
    gl_Position = projection * position;
    coord = texCoord;
    if (!lighting) {
        shade = colour;
        return;
    }
    vec4 ambient = colourMaterial ? colour : materialAmbient;
    vec4 diffuse = colourMaterial ? colour : materialDiffuse;
    vec3 lit = materialEmission.rgb + sceneAmbient.rgb * ambient.rgb;
    if (lightOn) {
        vec3 toLight = lightPosition.w == 0.0 ? lightPosition.xyz
                                              : lightPosition.xyz - position.xyz / position.w;
        toLight = normalize(toLight);
        lit += lightAmbient.rgb * ambient.rgb;
        float facing = dot(normal, toLight);
        if (facing > 0.0) {
            lit += facing * lightDiffuse.rgb * diffuse.rgb;
            // An infinite viewer: the half vector leans towards +z.
            float halfway = max(dot(normal, normalize(toLight + vec3(0.0, 0.0, 1.0))), 0.0);
            float highlight = shininess == 0.0 ? 1.0 : pow(halfway, shininess);
            lit += highlight * lightSpecular.rgb * materialSpecular.rgb;
        }
    }
    shade = clamp(vec4(lit, diffuse.a), 0.0, 1.0);
}
)";

// GLSL ES gives fragment shaders no default float precision, so it must be declared. The names
// shade and coord must match the vertex shader's outputs.
constexpr char kFragmentShader[] = R"(#version 300 es
precision highp float;
uniform bool texturing;
uniform sampler2D image;
in vec4 shade;
in vec2 coord;
out vec4 fragment;
void main() {
    fragment = texturing ? shade * texture(image, coord) : shade;
}
)";

// The log of a failed step, after its name.
std::string failure(const char* step, GLint length, const auto& readLog) {
    // The reported length includes the terminating zero. At least one zero byte is kept, so an
    // absent log reads as an empty string.
    std::vector<GLchar> log(static_cast<std::size_t>(length > 0 ? length : 1), '\0');
    readLog(static_cast<GLsizei>(log.size()), log.data());
    return std::string(step) + ": " + log.data();
}

// An empty result means success. A failure is never empty, even without a log, because it begins
// with the step's name.
std::string compileFailure(GLuint shader, const char* step) {
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok == GL_TRUE)
        return {};
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    return failure(step, length, [shader](GLsizei size, GLchar* log) {
        glGetShaderInfoLog(shader, size, nullptr, log);
    });
}

std::string linkFailure(GLuint program) {
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok == GL_TRUE)
        return {};
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    return failure("link", length, [program](GLsizei size, GLchar* log) {
        glGetProgramInfoLog(program, size, nullptr, log);
    });
}

GLuint compile(GLenum kind, const char* source, const char* step, std::string& error) {
    const GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    // This overwrites the caller's error each time, so a successful step leaves it empty.
    error = compileFailure(shader, step);
    if (error.empty())
        return shader;
    glDeleteShader(shader);
    return 0;
}

} // namespace

ShaderSources fixedFunctionShaders() {
    // The pointers refer to constants that last as long as the program, so nobody has to free
    // them.
    return {kVertexShader, kFragmentShader};
}

GLuint linkProgram(const ShaderSources& sources, std::string& error) {
    const GLuint vertexShader = compile(GL_VERTEX_SHADER, sources.vertex, "vertex shader", error);
    if (!vertexShader)
        return 0;
    const GLuint fragmentShader =
        compile(GL_FRAGMENT_SHADER, sources.fragment, "fragment shader", error);
    if (!fragmentShader) {
        // No program holds the vertex shader yet, so it has to be released here.
        glDeleteShader(vertexShader);
        return 0;
    }
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertexShader);
    glAttachShader(program, fragmentShader);
    // Attribute locations take effect at the next link, so they are bound before it. They fix the
    // inputs to slots 0 to 3, whatever order the shader declares them in.
    glBindAttribLocation(program, kPosition, "position");
    glBindAttribLocation(program, kNormal, "normal");
    glBindAttribLocation(program, kColour, "colour");
    glBindAttribLocation(program, kTexCoord, "texCoord");
    glLinkProgram(program);
    // An attached shader is only marked for deletion and goes away with its program, so deleting
    // the program after a failed link frees all three.
    glDeleteShader(vertexShader);
    glDeleteShader(fragmentShader);
    error = linkFailure(program);
    if (error.empty())
        return program;
    glDeleteProgram(program);
    return 0;
}
