#include "saver/color_chooser.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

namespace {

// Beyond this many distinct colours, alike ones are taken together first (by their top five
// bits a channel), so the work stays bounded whatever the pictures hold.
constexpr size_t kMostPoints = 32768;
// Rounds of moving every colour to its nearest mean after the cuts; each makes the choice
// closer, the first ones most.
constexpr int kRefinements = 6;

// A colour, or a group of alike colours, with its weight: the mean of what it stands for.
struct Point {
    std::array<double, 3> at;  // red, green, blue
    double weight;
};

double Channel(Rgb color, int axis) {
    return static_cast<double>((color >> (16 - 8 * axis)) & 0xFF);
}

std::vector<Point> PointsOf(const std::unordered_map<Rgb, double>& weights) {
    // Ordered, so the same colours give the same points whatever the map's order.
    std::map<Rgb, std::array<double, 4>> groups;  // weighted sums of the channels, and weight
    const bool grouped = weights.size() > kMostPoints;
    for (const auto& [color, weight] : weights) {
        const Rgb key = grouped ? color & 0xF8F8F8u : color;
        std::array<double, 4>& sums = groups[key];
        for (int axis = 0; axis < 3; ++axis) {
            sums[axis] += Channel(color, axis) * weight;
        }
        sums[3] += weight;
    }
    std::vector<Point> points;
    points.reserve(groups.size());
    for (const auto& [key, sums] : groups) {
        points.push_back(Point{{sums[0] / sums[3], sums[1] / sums[3], sums[2] / sums[3]}, sums[3]});
    }
    return points;
}

double Distance(const std::array<double, 3>& a, const std::array<double, 3>& b) {
    const double dr = a[0] - b[0];
    const double dg = a[1] - b[1];
    const double db = a[2] - b[2];
    return dr * dr + dg * dg + db * db;
}

// A group of points: where it lies in `order`, its mean, how far its points spread from it
// (weighted squared distances), and the channel along which they spread most.
struct Group {
    size_t begin;
    size_t end;
    std::array<double, 3> mean;
    double spread;
    int axis;
};

Group Measure(const std::vector<Point>& points, const std::vector<size_t>& order, size_t begin,
              size_t end) {
    Group group{begin, end, {0, 0, 0}, 0, 0};
    double weight = 0;
    for (size_t i = begin; i < end; ++i) {
        const Point& p = points[order[i]];
        for (int axis = 0; axis < 3; ++axis) {
            group.mean[axis] += p.at[axis] * p.weight;
        }
        weight += p.weight;
    }
    for (int axis = 0; axis < 3; ++axis) {
        group.mean[axis] /= weight;
    }
    std::array<double, 3> spread{0, 0, 0};
    for (size_t i = begin; i < end; ++i) {
        const Point& p = points[order[i]];
        for (int axis = 0; axis < 3; ++axis) {
            const double d = p.at[axis] - group.mean[axis];
            spread[axis] += d * d * p.weight;
        }
    }
    group.spread = spread[0] + spread[1] + spread[2];
    group.axis = static_cast<int>(std::max_element(spread.begin(), spread.end()) - spread.begin());
    return group;
}

// Cuts the group in two at the weighted middle of its widest channel; false when it is one
// point or all its points lie together.
bool Cut(const std::vector<Point>& points, std::vector<size_t>& order, const Group& group,
         Group* low, Group* high) {
    if (group.end - group.begin < 2 || group.spread <= 0) {
        return false;
    }
    const int axis = group.axis;
    std::sort(order.begin() + static_cast<std::ptrdiff_t>(group.begin),
              order.begin() + static_cast<std::ptrdiff_t>(group.end), [&](size_t a, size_t b) {
                  return points[a].at[axis] != points[b].at[axis]
                             ? points[a].at[axis] < points[b].at[axis]
                             : a < b;
              });
    double total = 0;
    for (size_t i = group.begin; i < group.end; ++i) {
        total += points[order[i]].weight;
    }
    double below = 0;
    size_t middle = group.begin;
    while (middle < group.end - 1 && below + points[order[middle]].weight <= total / 2) {
        below += points[order[middle]].weight;
        ++middle;
    }
    middle = std::max(middle, group.begin + 1);
    *low = Measure(points, order, group.begin, middle);
    *high = Measure(points, order, middle, group.end);
    return true;
}

std::vector<std::array<double, 3>> CutIntoGroups(const std::vector<Point>& points, int count) {
    std::vector<size_t> order(points.size());
    for (size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    std::vector<Group> groups{Measure(points, order, 0, points.size())};
    std::vector<bool> whole(1, false);  // a group that cannot be cut any more
    while (static_cast<int>(groups.size()) < count) {
        size_t widest = groups.size();
        for (size_t i = 0; i < groups.size(); ++i) {
            if (!whole[i] &&
                (widest == groups.size() || groups[i].spread > groups[widest].spread)) {
                widest = i;
            }
        }
        if (widest == groups.size()) {
            break;
        }
        Group low{};
        Group high{};
        if (!Cut(points, order, groups[widest], &low, &high)) {
            whole[widest] = true;
            continue;
        }
        groups[widest] = low;
        groups.push_back(high);
        whole.push_back(false);
    }
    std::vector<std::array<double, 3>> means;
    means.reserve(groups.size());
    for (const Group& group : groups) {
        means.push_back(group.mean);
    }
    return means;
}

void Refine(const std::vector<Point>& points, std::vector<std::array<double, 3>>& means) {
    for (int round = 0; round < kRefinements; ++round) {
        std::vector<std::array<double, 4>> sums(means.size(), {0, 0, 0, 0});
        for (const Point& p : points) {
            size_t nearest = 0;
            double best = Distance(p.at, means[0]);
            for (size_t m = 1; m < means.size(); ++m) {
                const double d = Distance(p.at, means[m]);
                if (d < best) {
                    best = d;
                    nearest = m;
                }
            }
            for (int axis = 0; axis < 3; ++axis) {
                sums[nearest][axis] += p.at[axis] * p.weight;
            }
            sums[nearest][3] += p.weight;
        }
        // A mean that no colour chose stays where it was.
        for (size_t m = 0; m < means.size(); ++m) {
            if (sums[m][3] > 0) {
                for (int axis = 0; axis < 3; ++axis) {
                    means[m][axis] = sums[m][axis] / sums[m][3];
                }
            }
        }
    }
}

uint8_t Rounded(double channel) {
    return static_cast<uint8_t>(std::clamp(std::lround(channel), 0L, 255L));
}

}  // namespace

void ColorChooser::Add(Rgb color, double weight) {
    if (weight > 0) {
        weights[color & 0xFFFFFFu] += weight;
    }
}

std::vector<Rgb> ColorChooser::Choose(int count) const {
    std::vector<Rgb> chosen;
    if (count <= 0 || weights.empty()) {
        return chosen;
    }
    if (weights.size() <= static_cast<size_t>(count)) {
        for (const auto& entry : weights) {
            chosen.push_back(entry.first);
        }
    } else {
        const std::vector<Point> points = PointsOf(weights);
        std::vector<std::array<double, 3>> means = CutIntoGroups(points, count);
        Refine(points, means);
        for (const auto& mean : means) {
            chosen.push_back(MakeRgb(Rounded(mean[0]), Rounded(mean[1]), Rounded(mean[2])));
        }
    }
    std::sort(chosen.begin(), chosen.end());
    chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
    return chosen;
}

NearestColors::NearestColors(const ColorEntry* colorTable, int firstEntry, int lastEntry)
    : table(colorTable), first(firstEntry), last(lastEntry) {}

int NearestColors::Find(Rgb color) {
    const auto known = found.find(color);
    if (known != found.end()) {
        return known->second;
    }
    const int red = static_cast<int>((color >> 16) & 0xFF);
    const int green = static_cast<int>((color >> 8) & 0xFF);
    const int blue = static_cast<int>(color & 0xFF);
    const int nearest = NearestEntry(table, first, last, red, green, blue);
    found.emplace(color, nearest);
    return nearest;
}
