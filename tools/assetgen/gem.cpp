// The gem is a convex brilliant cut: the intersection of half-spaces (table, crown, girdle and
// pavilion facets). Rays are clipped against the planes, refracted in, bounced inside with
// total internal reflection and absorption, and refracted out into the studio.
#include <algorithm>
#include <cmath>
#include <vector>

#include "tools/assetgen/figures.h"

namespace assetgen {
namespace {

struct Plane {
    Vec3 normal;  // outward, unit length
    double offset;
};

constexpr double kIor = 2.1;
constexpr double kGirdleHalf = 0.025;
constexpr double kExtent = 1.06;  // bounding radius of the stone, girdle corners included

// Facet normal at azimuth `azimuth`, tilted `tilt` from straight up (or down for the pavilion).
Vec3 Facet(double azimuth, double tilt, bool upward) {
    return {std::sin(tilt) * std::cos(azimuth), upward ? std::cos(tilt) : -std::cos(tilt),
            std::sin(tilt) * std::sin(azimuth)};
}

Plane Through(Vec3 normal, Vec3 point) {
    return {normal, Dot(normal, point)};
}

std::vector<Plane> BrilliantCut() {
    const double deg = kPi / 180;
    const double table = 0.56;
    const double crownAngle = 34.5 * deg;
    const double pavilionAngle = 41.0 * deg;
    const double crownHeight = (1 - table) * std::tan(crownAngle) + kGirdleHalf;
    std::vector<Plane> planes;
    planes.push_back({{0, 1, 0}, crownHeight});
    for (int k = 0; k < 8; ++k) {
        double a = k * 45 * deg;
        double mid = a + 22.5 * deg;
        Vec3 girdleTop{std::cos(a), kGirdleHalf, std::sin(a)};
        Vec3 girdleBottom{std::cos(a), -kGirdleHalf, std::sin(a)};
        planes.push_back(Through(Facet(a, crownAngle, true), girdleTop));
        planes.push_back(Through(Facet(mid, 22 * deg, true),
                                 Vec3{table * std::cos(mid), crownHeight, table * std::sin(mid)}));
        // Upper girdle facets take the corners between bezel facets at the girdle.
        planes.push_back(
            Through(Facet(mid, 42 * deg, true), Vec3{std::cos(mid), kGirdleHalf, std::sin(mid)}));
        planes.push_back(Through(Facet(a, pavilionAngle, false), girdleBottom));
        for (double side : {-11.25, 11.25}) {
            double b = mid + side * deg;
            planes.push_back(
                Through(Facet(b, 44 * deg, false), Vec3{std::cos(b), -kGirdleHalf, std::sin(b)}));
        }
    }
    for (int k = 0; k < 16; ++k) {
        double a = (k * 22.5 + 11.25) * deg;
        planes.push_back({{std::cos(a), 0, std::sin(a)}, 1.0});
    }
    return planes;
}

struct Hit {
    double t;
    int plane;
};

// Entry into the stone along a ray from outside; plane -1 on a miss.
Hit Enter(const std::vector<Plane>& planes, Vec3 origin, Vec3 dir) {
    double tIn = -1e30, tOut = 1e30;
    int entry = -1;
    for (size_t i = 0; i < planes.size(); ++i) {
        double facing = Dot(planes[i].normal, dir);
        double distance = planes[i].offset - Dot(planes[i].normal, origin);
        if (std::fabs(facing) < 1e-12) {
            if (distance < 0) {
                return {0, -1};
            }
            continue;
        }
        double t = distance / facing;
        if (facing < 0) {
            if (t > tIn) {
                tIn = t;
                entry = static_cast<int>(i);
            }
        } else {
            tOut = std::min(tOut, t);
        }
    }
    if (entry < 0 || tIn >= tOut) {
        return {0, -1};
    }
    return {tIn, entry};
}

// Exit from inside the stone (the convex body is left through the nearest facing plane).
Hit Leave(const std::vector<Plane>& planes, Vec3 origin, Vec3 dir) {
    Hit best{1e30, -1};
    for (size_t i = 0; i < planes.size(); ++i) {
        double facing = Dot(planes[i].normal, dir);
        if (facing <= 1e-12) {
            continue;
        }
        double t = (planes[i].offset - Dot(planes[i].normal, origin)) / facing;
        if (t < best.t) {
            best = {std::max(t, 0.0), static_cast<int>(i)};
        }
    }
    return best;
}

double DielectricReflectance(double cosIncident, double cosTransmitted, double eta) {
    // eta = n_incident / n_transmitted; unpolarised Fresnel.
    double rs = (eta * cosIncident - cosTransmitted) / (eta * cosIncident + cosTransmitted);
    double rp = (cosIncident - eta * cosTransmitted) / (cosIncident + eta * cosTransmitted);
    return 0.5 * (rs * rs + rp * rp);
}

// Light that reaches the eye along `dir` from inside the stone at `origin`.
Vec3 TraceInside(const std::vector<Plane>& planes, const Mat3& toView, Vec3 origin, Vec3 dir) {
    const Vec3 absorption{5.0, 2.5, 0.1};
    Vec3 throughput{1, 1, 1};
    Vec3 light;
    for (int bounce = 0; bounce < 7; ++bounce) {
        Hit hit = Leave(planes, origin, dir);
        if (hit.plane < 0) {
            break;
        }
        Vec3 n = planes[hit.plane].normal;
        throughput =
            Mul(throughput, Vec3{std::exp(-absorption.x * hit.t), std::exp(-absorption.y * hit.t),
                                 std::exp(-absorption.z * hit.t)});
        origin = origin + dir * hit.t;
        double cosIncident = Dot(dir, n);
        double sinTransmitted2 = kIor * kIor * (1 - cosIncident * cosIncident);
        Vec3 reflected = Reflect(dir, n);
        if (sinTransmitted2 < 1) {
            double cosTransmitted = std::sqrt(1 - sinTransmitted2);
            double r = DielectricReflectance(cosIncident, cosTransmitted, kIor);
            Vec3 out = Normalize(dir * kIor + n * (cosTransmitted - kIor * cosIncident));
            Vec3 seen = studio::Environment(toView * out) + studio::PinpointLights(toView * out);
            light = light + Mul(throughput, seen) * (1 - r);
            throughput = throughput * r;
        }
        dir = reflected;
        origin = origin - n * 1e-9;
    }
    return light;
}

Vec3 TraceGem(const std::vector<Plane>& planes, const Mat3& toView, Vec3 origin, Vec3 dir,
              bool* hit) {
    Hit entry = Enter(planes, origin, dir);
    *hit = entry.plane >= 0;
    if (!*hit) {
        return {};
    }
    Vec3 n = planes[entry.plane].normal;
    Vec3 p = origin + dir * entry.t;
    double cosIncident = -Dot(dir, n);
    double eta = 1 / kIor;
    double cosTransmitted =
        std::sqrt(std::max(0.0, 1 - eta * eta * (1 - cosIncident * cosIncident)));
    double r = DielectricReflectance(cosIncident, cosTransmitted, eta);
    Vec3 inside = Normalize(dir * eta + n * (eta * cosIncident - cosTransmitted));
    Vec3 surface = (studio::Environment(toView * Reflect(dir, n)) * 0.35 +
                    studio::PinpointLights(toView * Reflect(dir, n))) *
                   r;
    Vec3 body = TraceInside(planes, toView, p - n * 1e-9, inside) * ((1 - r) * 2.2);
    return surface + body;
}

}  // namespace

LinearImage RenderGem(int size, int scale, double phase, int samplesPerAxis) {
    static const std::vector<Plane> planes = BrilliantCut();
    // Half a turn per loop; the cut repeats every eighth of a turn, so the loop closes.
    double spin = 2 * kPi * phase / 2;
    double nod = 0.36 + 0.06 * std::sin(2 * kPi * phase);
    Mat3 toView = RotateX(nod) * RotateY(spin);
    Mat3 toObject = Transpose(toView);

    // A near camera, so each flat facet mirrors a spread of directions and highlights travel
    // across it instead of lighting a whole facet at once.
    const double eyeDistance = 4.0;
    const double nearest = kExtent * eyeDistance / (eyeDistance - 0.45);
    const int side = size * scale;
    int samples = side * samplesPerAxis;
    double zoom = (size / 2.0 - 1.5) * scale / nearest * samplesPerAxis;
    std::vector<Vec3> colors(static_cast<size_t>(samples) * samples);
    std::vector<uint8_t> hits(colors.size(), 0);
    Vec3 eye = toObject * Vec3{0, 0, eyeDistance};
    for (int y = 0; y < samples; ++y) {
        for (int x = 0; x < samples; ++x) {
            Vec3 target{(x + 0.5 - samples / 2.0) / zoom, (samples / 2.0 - y - 0.5) / zoom, 0};
            Vec3 dir = Normalize(toObject * target - eye);
            bool hit = false;
            Vec3 radiance = TraceGem(planes, toView, eye, dir, &hit);
            size_t i = static_cast<size_t>(y) * samples + x;
            if (hit) {
                hits[i] = 1;
                colors[i] = studio::ToneMap(radiance);
            }
        }
    }
    return Downsample(side, side, samplesPerAxis, colors, hits);
}

}  // namespace assetgen
