// 4 x 4 matrices as OpenGL keeps them (column-major floats), with the
// products and the transforms of its matrix calls computed the way Mesa
// computes them, so positions come out as on the desktop.
#pragma once

#include <array>

using Matrix = std::array<float, 16>;

Matrix identityMatrix();
// a x b, as glMultMatrix does with a the current matrix.
Matrix multiply(const Matrix& a, const Matrix& b);
Matrix translation(float x, float y, float z);
Matrix rotation(float degrees, float x, float y, float z);
Matrix orthographic(float left, float right, float bottom, float top, float nearPlane,
                    float farPlane);
Matrix perspective(double fieldOfView, double aspect, double nearPlane, double farPlane);

struct Vec4 {
    float x = 0, y = 0, z = 0, w = 1;
};
Vec4 transform(const Matrix& m, Vec4 v);
// The normal matrix: the inverse transpose of the upper 3 x 3, applied to n.
std::array<float, 9> normalMatrix(const Matrix& m);
std::array<float, 3> transformNormal(const std::array<float, 9>& normal, float x, float y, float z);
