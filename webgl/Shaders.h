// The shaders that stand in for OpenGL 1.1's fixed-function pipeline (each
// vertex lit in eye space by one light with materials or colour material,
// each fragment modulated by the texture), and the program made of them.
#pragma once

#include <GL/gl.h>

#include <string>

// Where the vertex shader's inputs are bound.
enum Attribute : GLuint { kPosition, kNormal, kColour, kTexCoord };

struct ShaderSources {
    const char* vertex;
    const char* fragment;
};

ShaderSources fixedFunctionShaders();

// Compiles both shaders and links them with the attributes bound; 0 with
// `error` holding the failed step and the compiler's or linker's log.
GLuint linkProgram(const ShaderSources& sources, std::string& error);
