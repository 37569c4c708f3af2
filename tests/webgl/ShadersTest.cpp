// The browser layer's shaders, compiled and linked by Mesa (which takes GLSL
// ES 3.00 as WebGL 2 does): they build, and a step that fails says which it
// was and what the compiler or linker found.
#include "webgl/Shaders.h"
#include "tests/support/GlTestContext.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <string>

namespace {

constexpr char kVertex[] = R"(#version 300 es
in vec4 position;
out vec2 coord;
void main() {
    coord = position.xy;
    gl_Position = position;
}
)";

constexpr char kFragment[] = R"(#version 300 es
precision highp float;
in vec2 coord;
out vec4 fragment;
void main() {
    fragment = vec4(coord, 0.0, 1.0);
}
)";

constexpr char kVertexWithoutCoord[] = R"(#version 300 es
in vec4 position;
void main() {
    gl_Position = position;
}
)";

constexpr char kMisspelt[] = R"(#version 300 es
void main() {
    gl_Position = vec4(1.0) * undeclared;
}
)";

struct FailureCase {
    const char* name;
    ShaderSources sources;
    std::string step; // the error's first words
};

const FailureCase kFailures[] = {
    {"a vertex shader that does not compile", {kMisspelt, kFragment}, "vertex shader: "},
    {"a fragment shader that does not compile", {kVertex, kMisspelt}, "fragment shader: "},
    {"an input that no vertex shader output feeds", {kVertexWithoutCoord, kFragment}, "link: "},
};

TEST(WebGlShaders, TheFixedFunctionShadersBuild) {
    ASSERT_EQ(openGlTestContext(64, 64), "");
    std::string error;
    const GLuint program = linkProgram(fixedFunctionShaders(), error);
    EXPECT_NE(program, 0u);
    EXPECT_EQ(error, "");
}

TEST(WebGlShaders, AFailedStepSaysWhichAndWhy) {
    ASSERT_EQ(openGlTestContext(64, 64), "");
    std::string error;
    EXPECT_NE(linkProgram({kVertex, kFragment}, error), 0u) << error;
    for (const FailureCase& failure : kFailures) {
        SCOPED_TRACE(failure.name);
        error.clear();
        EXPECT_EQ(linkProgram(failure.sources, error), 0u);
        EXPECT_EQ(error.substr(0, failure.step.size()), failure.step) << error;
        EXPECT_GT(error.size(), failure.step.size() + 4) << "no log after the step: " << error;
    }
}

} // namespace
