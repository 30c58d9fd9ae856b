// Small 3D vector and rotation helpers for the asset renderers.
#pragma once

#include <cmath>

namespace assetgen {

struct Vec3 {
    double x = 0;
    double y = 0;
    double z = 0;
};

inline Vec3 operator+(Vec3 a, Vec3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline Vec3 operator-(Vec3 a, Vec3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline Vec3 operator-(Vec3 a) {
    return {-a.x, -a.y, -a.z};
}
inline Vec3 operator*(Vec3 a, double s) {
    return {a.x * s, a.y * s, a.z * s};
}
inline Vec3 operator*(double s, Vec3 a) {
    return a * s;
}
inline Vec3 Mul(Vec3 a, Vec3 b) {
    return {a.x * b.x, a.y * b.y, a.z * b.z};
}
inline double Dot(Vec3 a, Vec3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
// Right-handed: x cross y gives z, and swapping the arguments flips the sign.
inline Vec3 Cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double Length(Vec3 a) {
    return std::sqrt(Dot(a, a));
}
inline Vec3 Normalize(Vec3 a) {
    double length = Length(a);
    // A zero vector comes back unchanged instead of dividing by zero, so the result is not unit
    // length in that case.
    return length > 0 ? a * (1.0 / length) : a;
}
// Mirror of incoming direction d about normal n (d points toward the surface).
inline Vec3 Reflect(Vec3 d, Vec3 n) {
    // Holds only for a unit-length n. With d = (1,-1,0) and n = (0,1,0) the dot product is -1 and
    // the result is (1,1,0).
    return d - n * (2.0 * Dot(d, n));
}
// t is not clamped; values outside 0..1 extrapolate.
inline Vec3 Lerp(Vec3 a, Vec3 b, double t) {
    return a + (b - a) * t;
}

// Row-major 3x3 matrix; rotations are right-handed.
struct Mat3 {
    // Starts as the identity, which PlaneRotation relies on, since it sets only four entries.
    double m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
};

inline Vec3 operator*(const Mat3& a, Vec3 v) {
    return {a.m[0][0] * v.x + a.m[0][1] * v.y + a.m[0][2] * v.z,
            a.m[1][0] * v.x + a.m[1][1] * v.y + a.m[1][2] * v.z,
            a.m[2][0] * v.x + a.m[2][1] * v.y + a.m[2][2] * v.z};
}

// Applied to a vector, the product a * b performs b first, then a.
inline Mat3 operator*(const Mat3& a, const Mat3& b) {
    Mat3 r;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
        }
    }
    return r;
}

// For a pure rotation this is also the inverse.
inline Mat3 Transpose(const Mat3& a) {
    Mat3 r;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            r.m[i][j] = a.m[j][i];
        }
    }
    return r;
}

// Rotation by angle in the plane of axes a and b, turning a towards b.
inline Mat3 PlaneRotation(int a, int b, double angle) {
    double c = std::cos(angle), s = std::sin(angle);
    Mat3 r;
    // Axes a and b must be different indices in 0..2. With a = 0, b = 1 and a quarter turn,
    // m[1][0] = 1 sends x to y.
    r.m[a][a] = c;
    r.m[a][b] = -s;
    r.m[b][a] = s;
    r.m[b][b] = c;
    return r;
}

inline Mat3 RotateX(double angle) {
    return PlaneRotation(1, 2, angle);
}

inline Mat3 RotateY(double angle) {
    // The axes go z then x, because a right-handed turn about y carries z towards x.
    return PlaneRotation(2, 0, angle);
}

inline Mat3 RotateZ(double angle) {
    return PlaneRotation(0, 1, angle);
}

constexpr double kPi = 3.14159265358979323846;

}  // namespace assetgen
