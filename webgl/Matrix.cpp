/*
 * Builds, combines and applies 4 x 4 matrices whose entry for a row and column sits at index
 * column * 4 + row, so the translation occupies 12 to 14. The builders start from the identity and
 * overwrite the entries that differ. Nothing is shared between calls: arguments are read and a new
 * value is returned. Points go straight through transform, while normals need normalMatrix first
 * and then transformNormal with its result.
 */
#include "webgl/Matrix.h"

#include <cmath>
#include <numbers>

Matrix identityMatrix() {
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

Matrix multiply(const Matrix& a, const Matrix& b) {
    // The sums go into a separate matrix, so a caller may assign the result to either operand.
    // Applied to a vector, the product acts as b first and then a.
    Matrix product{};
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            product[column * 4 + row] = a[row] * b[column * 4] + a[4 + row] * b[column * 4 + 1] +
                                        a[8 + row] * b[column * 4 + 2] +
                                        a[12 + row] * b[column * 4 + 3];
    return product;
}

Matrix translation(float x, float y, float z) {
    Matrix m = identityMatrix();
    m[12] = x;
    m[13] = y;
    m[14] = z;
    return m;
}

namespace {

// A turn by the angle of (s, c) in the plane of two axes, `from` towards `to`.
Matrix planeTurn(int from, int to, float s, float c) {
    Matrix m = identityMatrix();
    // Index axis * 5 is the diagonal entry. With from 0 and to 1, entries 0 and 5 become c, entry
    // 1 becomes s and entry 4 becomes -s, so (1, 0) turns to (c, s).
    m[from * 5] = c;
    m[to * 5] = c;
    m[from * 4 + to] = s;
    m[to * 4 + from] = -s;
    return m;
}

} // namespace

Matrix rotation(float degrees, float x, float y, float z) {
    // Sine and cosine in single precision of the angle in radians, as Mesa
    // takes them.
    const auto radians =
        static_cast<float>(static_cast<double>(degrees) * std::numbers::pi / 180.0);
    const float s = std::sin(radians);
    const float c = std::cos(radians);
    // Turns about one axis are built exactly, as Mesa builds them.
    if (x == 0.0f && y == 0.0f && z != 0.0f)
        return planeTurn(0, 1, z < 0.0f ? -s : s, c);
    // About y the positive turn runs from z towards x, hence axes 2 and 0. A negative axis flips
    // only the sine, because the cosine is the same for both directions.
    if (x == 0.0f && z == 0.0f && y != 0.0f)
        return planeTurn(2, 0, y < 0.0f ? -s : s, c);
    if (y == 0.0f && z == 0.0f && x != 0.0f)
        return planeTurn(1, 2, x < 0.0f ? -s : s, c);
    Matrix m = identityMatrix();
    const float length = std::sqrt(x * x + y * y + z * z);
    // An axis too short to give a direction yields no turn. Axes along a single coordinate have
    // returned above, so they turn at whatever length they have.
    if (length <= 1.0e-4f)
        return m;
    x /= length;
    y /= length;
    z /= length;
    // The products grouped as Mesa groups them.
    const float xx = x * x, yy = y * y, zz = z * z;
    const float xy = x * y, yz = y * z, zx = z * x;
    const float xs = x * s, ys = y * s, zs = z * s;
    const float oneMinusC = 1.0f - c;
    // For 120 degrees about (1, 1, 1), c is -0.5 and oneMinusC * xx is 1.5 / 3, so the diagonal
    // becomes 0, entry 1 becomes 1 and x lands on y.
    m[0] = oneMinusC * xx + c;
    m[4] = oneMinusC * xy - zs;
    m[8] = oneMinusC * zx + ys;
    m[1] = oneMinusC * xy + zs;
    m[5] = oneMinusC * yy + c;
    m[9] = oneMinusC * yz - xs;
    m[2] = oneMinusC * zx - ys;
    m[6] = oneMinusC * yz + xs;
    m[10] = oneMinusC * zz + c;
    return m;
}

Matrix orthographic(float left, float right, float bottom, float top, float nearPlane,
                    float farPlane) {
    Matrix m = identityMatrix();
    // Left maps to -1 and right to 1: with 0 and 640 the scale is 2 / 640 and the offset -1. The
    // two bounds of each pair must differ, since their difference is the divisor.
    m[0] = 2.0f / (right - left);
    m[12] = -(right + left) / (right - left);
    m[5] = 2.0f / (top - bottom);
    m[13] = -(top + bottom) / (top - bottom);
    m[10] = -2.0f / (farPlane - nearPlane);
    m[14] = -(farPlane + nearPlane) / (farPlane - nearPlane);
    return m;
}

Matrix perspective(double fieldOfView, double aspect, double nearPlane, double farPlane) {
    // GLU works in doubles and hands the matrix over as doubles.
    const double radians = fieldOfView / 2.0 * std::numbers::pi / 180.0;
    const double depth = farPlane - nearPlane;
    const double sine = std::sin(radians);
    Matrix m = identityMatrix();
    // A view without depth, angle or aspect would divide by zero below, so the identity is
    // returned instead.
    if (depth == 0.0 || sine == 0.0 || aspect == 0.0)
        return m;
    // The angle was halved above: a field of view of 90 degrees gives the cotangent of 45, which
    // is 1.
    const double cotangent = std::cos(radians) / sine;
    m[0] = static_cast<float>(cotangent / aspect);
    m[5] = static_cast<float>(cotangent);
    m[10] = static_cast<float>(-(farPlane + nearPlane) / depth);
    // This entry makes the resulting w equal to -z, and clearing entry 15 removes the identity's
    // 1. With near 1 and far 3, z = -3 gives 6 - 3 = 3 over w = 3, so the far plane lands on 1.
    m[11] = -1.0f;
    m[14] = static_cast<float>(-2.0 * nearPlane * farPlane / depth);
    m[15] = 0.0f;
    return m;
}

// The result is not divided by w; that is left to the caller.
Vec4 transform(const Matrix& m, Vec4 v) {
    return {m[0] * v.x + m[4] * v.y + m[8] * v.z + m[12] * v.w,
            m[1] * v.x + m[5] * v.y + m[9] * v.z + m[13] * v.w,
            m[2] * v.x + m[6] * v.y + m[10] * v.z + m[14] * v.w,
            m[3] * v.x + m[7] * v.y + m[11] * v.z + m[15] * v.w};
}

std::array<float, 9> normalMatrix(const Matrix& m) {
    // Cofactors of the upper 3 x 3 over its determinant: the inverse transpose.
    const float a = m[0], b = m[4], c = m[8];
    const float d = m[1], e = m[5], f = m[9];
    const float g = m[2], h = m[6], i = m[10];
    const float cofactorA = e * i - f * h, cofactorB = f * g - d * i, cofactorC = d * h - e * g;
    const float determinant = a * cofactorA + b * cofactorB + c * cofactorC;
    // A matrix that flattens space has no inverse, so normals then pass unchanged.
    if (determinant == 0.0f)
        return {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const float inverse = 1.0f / determinant;
    // Rows of the result, each applied to (x, y, z).
    return {cofactorA * inverse,       cofactorB * inverse,       cofactorC * inverse,
            (c * h - b * i) * inverse, (a * i - c * g) * inverse, (b * g - a * h) * inverse,
            (b * f - c * e) * inverse, (c * d - a * f) * inverse, (a * e - b * d) * inverse};
}

std::array<float, 3> transformNormal(const std::array<float, 9>& normal, float x, float y,
                                     float z) {
    // The nine values are read row by row, unlike a Matrix. The length is not restored: under a
    // scale of 2 along x, (1, 0, 0) comes out as (0.5, 0, 0).
    return {normal[0] * x + normal[1] * y + normal[2] * z,
            normal[3] * x + normal[4] * y + normal[5] * z,
            normal[6] * x + normal[7] * y + normal[8] * z};
}
