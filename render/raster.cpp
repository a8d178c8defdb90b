// Render: the scene's faces filled into a z-buffer, opaque ones first and
// see-through ones blended over them, then the edges darkened where they lie
// on what is seen, then the markers. Corners are snapped to a fixed subpixel
// grid and tested with integer edge functions and a top-left fill rule, so
// that faces sharing an edge cover each pixel once and pictures come out the
// same on every machine.
#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "camera.h"

namespace tarnwick::render {

std::array<std::uint8_t, 4> Image::Pixel(int x, int y) const {
  assert(x >= 0 && y >= 0 && x < width && y < height);
  const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                         static_cast<std::size_t>(x)) *
                        4;
  return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
}

namespace {

using detail::Camera;
using detail::Vec3;

// Brightness: ambient light plus light from one direction.
constexpr double kAmbient = 0.35;
constexpr double kDiffuse = 0.65;
constexpr float kSeeThroughOpacity = 0.35f;
// Edges multiply what they lie on by this.
constexpr float kEdgeShade = 0.65f;
// An edge or marker shows if it is no more than this many pixels' depth
// behind the face drawn at its pixel: enough for a face's depth across the
// half pixel between the line and the pixel's centre, even at a steep slant.
constexpr double kDepthBiasPixels = 3;
// The bias never more than this share of the depth, however small the picture.
constexpr double kMostBiasShare = 0.5;
// A marker is a diamond of pixels at most this far (in steps along x plus y)
// from its centre: 7 pixels across.
constexpr int kMarkerReach = 3;
constexpr std::array<float, 3> kMarkerOutline{0.1f, 0.1f, 0.1f};
// Corners snap to 1/256 of a pixel: integer edge functions stay exact
// (coordinates under 2^23 subpixels, products under 2^47).
constexpr int kSubpixelBits = 8;
constexpr std::int64_t kSubpixels = std::int64_t{1} << kSubpixelBits;
constexpr std::int64_t kHalfPixel = kSubpixels / 2;
// Points are framed inside the picture; this only keeps a stray value from
// overflowing the fixed-point grid.
constexpr double kFarthestPixel = 2.0 * kMostSide;

// Far above the rounding of interpolated texture coordinates, far below a
// texel.
constexpr double kTexelNudge = 1e-6;
// Beyond this a double has no fraction left to place a texel by.
constexpr double kMostTexelCoordinate = 4503599627370496.0;  // 2^52
// Under this many square pixels, a face's unsnapped corners are too nearly
// in line to interpolate from; its snapped ones serve.
constexpr double kLeastExactArea = 1e-6;

const Material kDefaultMaterial{};

struct Target {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgba;
  // Nearness, larger in front: 1 / depth under perspective, -depth
  // orthographically, each linear across the picture so that a face's is
  // found without a division; -infinity where nothing is drawn.
  std::vector<float> nearness;

  std::size_t At(int x, int y) const {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
           static_cast<std::size_t>(x);
  }
};

using Rgb = std::array<float, 3>;

constexpr float kPerByte = 1.0f / 255;

std::uint8_t ToByte(float v) {
  if (!(v > 0)) return 0;  // NaN too
  if (v >= 1) return 255;
  return static_cast<std::uint8_t>(v * 255.0f + 0.5f);
}

void Put(Target& t, std::size_t i, const Rgb& c) {
  t.rgba[4 * i] = ToByte(c[0]);
  t.rgba[4 * i + 1] = ToByte(c[1]);
  t.rgba[4 * i + 2] = ToByte(c[2]);
}

Rgb Get(const Target& t, std::size_t i) {
  return {t.rgba[4 * i] * kPerByte, t.rgba[4 * i + 1] * kPerByte, t.rgba[4 * i + 2] * kPerByte};
}

bool Finite(const std::array<float, 3>& p) {
  return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
}

// The face's unit normal by its winding; zero when a corner is not finite or
// the corners have no area, and the face is not drawn.
Vec3 FaceNormal(const Triangle& t) {
  if (!Finite(t.p[0]) || !Finite(t.p[1]) || !Finite(t.p[2])) return {0, 0, 0};
  const Vec3 p0 = detail::ToVec(t.p[0]);
  return detail::Normalized(detail::Cross(detail::Sub(detail::ToVec(t.p[1]), p0),
                                          detail::Sub(detail::ToVec(t.p[2]), p0)));
}

bool Drawable(const Vec3& normal) {
  return normal[0] != 0 || normal[1] != 0 || normal[2] != 0;
}

float Shade(const Vec3& n, const Vec3& light) {
  return static_cast<float>(kAmbient + kDiffuse * std::max(0.0, detail::Dot(n, light)));
}

const Image* UsableTexture(const Image* t) {
  if (t == nullptr || t->width <= 0 || t->height <= 0) return nullptr;
  if (t->rgba.size() !=
      static_cast<std::size_t>(t->width) * static_cast<std::size_t>(t->height) * 4) {
    return nullptr;
  }
  return t;
}

// floor() without a library call, for |s| < 2^63: the texture fill's and
// the edges' hottest step.
double FloorOf(double s) {
  const auto t = static_cast<double>(static_cast<std::int64_t>(s));
  return t > s ? t - 1 : t;
}

// The texel at (u, v), repeating, v up from the bottom row. A coordinate
// on a texel border (faces framed on round numbers put pixel centres there)
// takes the texel after it, whichever face of a polygon it is computed on.
Rgb Texel(const Image& t, double u, double v) {
  const auto wrapped = [](double s, int size) {
    if (!(std::abs(s) < kMostTexelCoordinate)) return 0;  // NaN too
    const double f = s - FloorOf(s);
    const int texel = static_cast<int>(f * static_cast<double>(size) + kTexelNudge);
    return std::clamp(texel >= size ? texel - size : texel, 0, size - 1);
  };
  const int x = wrapped(u, t.width);
  const int y = t.height - 1 - wrapped(v, t.height);
  const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(t.width) +
                         static_cast<std::size_t>(x)) *
                        4;
  return {t.rgba[i] * kPerByte, t.rgba[i + 1] * kPerByte, t.rgba[i + 2] * kPerByte};
}

// A corner as the fill needs it. Values across a face are interpolated as
// value * q and q, q = 1 / depth under perspective (which is linear across
// the picture) and 1 orthographically, so that one formula serves both.
struct Corner {
  std::int64_t x = 0, y = 0;  // subpixels
  double sx = 0, sy = 0;      // pixels, unsnapped
  float q = 1, nearness = 0;
  double u = 0, v = 0;
  Vec3 n{};
};

Corner CornerOf(const Camera& camera, const Vec3& p) {
  const detail::ScreenPoint s = detail::Project(camera, p);
  const auto snap = [](double v) {
    const double subpixels = std::clamp(v, -kFarthestPixel, kFarthestPixel) * kSubpixels;
    return static_cast<std::int64_t>(subpixels + (subpixels < 0 ? -0.5 : 0.5));
  };
  Corner c;
  c.x = snap(s.x);
  c.y = snap(s.y);
  c.sx = s.x;
  c.sy = s.y;
  c.q = camera.perspective ? static_cast<float>(1 / s.depth) : 1.0f;
  c.nearness = camera.perspective ? c.q : static_cast<float>(-s.depth);
  return c;
}

// Twice the signed area of (a, b, p), positive with p to the right of a->b
// on the picture (y down); zero on the line.
std::int64_t EdgeValue(const Corner& a, const Corner& b, std::int64_t px, std::int64_t py) {
  return (b.x - a.x) * (py - a.y) - (b.y - a.y) * (px - a.x);
}

// The pixels 0, 1, ... count - 1 along a row where an edge whose value is
// `value` at the first and changes by `step` a pixel is at least zero: an
// inclusive run, empty when first > last. Exact, so the same pixels as
// testing each one.
struct Run {
  std::int64_t first = 0, last = -1;
};
Run RunOf(std::int64_t value, std::int64_t step, std::int64_t count) {
  if (step == 0) return value >= 0 ? Run{0, count - 1} : Run{};
  if (step > 0) return {value >= 0 ? 0 : (-value + step - 1) / step, count - 1};
  if (value < 0) return {};
  return {0, std::min(count - 1, value / -step)};
}

// A corner's weight as a function of the pixel position.
struct Plane {
  double a = 0, b = 0, c = 0;
  double At(double x, double y) const { return a * x + b * y + c; }
};

// The corners' weights by their unsnapped places, so that the faces of one
// polygon, which snap differently, map its texture alike; nothing for a
// face too thin to tell, or turned the other way by snapping. Corner k's
// weight is the edge opposite it over the area.
std::optional<std::array<Plane, 3>> ExactWeights(const std::array<Corner, 3>& c) {
  const auto edge = [](const Corner& a, const Corner& b) {
    return Plane{-(b.sy - a.sy), b.sx - a.sx, (b.sy - a.sy) * a.sx - (b.sx - a.sx) * a.sy};
  };
  const Plane e12 = edge(c[1], c[2]), e20 = edge(c[2], c[0]), e01 = edge(c[0], c[1]);
  const double area = e01.At(c[2].sx, c[2].sy);
  if (!(area > kLeastExactArea)) return std::nullopt;
  const auto over = [&](const Plane& e) { return Plane{e.a / area, e.b / area, e.c / area}; };
  return std::array<Plane, 3>{over(e12), over(e20), over(e01)};
}

// A pixel whose centre lies exactly on an edge belongs to the face on the
// edge's top or left, so that neighbours never both draw it.
bool TopOrLeft(const Corner& a, const Corner& b) {
  return b.y < a.y || (b.y == a.y && b.x > a.x);
}

void FillTriangle(Target& target, const Camera& camera, const Triangle& tri, const Vec3& faceNormal,
                  const Material& material, const Vec3& light) {
  const Vec3 seen = detail::FacesViewer(camera, faceNormal, detail::ToVec(tri.p[0]))
                        ? faceNormal
                        : detail::Scaled(faceNormal, -1);
  std::array<Corner, 3> c;
  for (int k = 0; k < 3; ++k) {
    const auto i = static_cast<std::size_t>(k);
    c[i] = CornerOf(camera, detail::ToVec(tri.p[i]));
    c[i].u = tri.uv[i][0];
    c[i].v = tri.uv[i][1];
    if (tri.smooth) {
      // Corner normals turned to the seen side, as the face is; a missing
      // one takes the face's.
      const Vec3 n =
          Finite(tri.normal[i]) ? detail::Normalized(detail::ToVec(tri.normal[i])) : Vec3{0, 0, 0};
      c[i].n = !Drawable(n) ? seen : detail::Dot(n, seen) < 0 ? detail::Scaled(n, -1) : n;
    }
  }
  std::int64_t area = EdgeValue(c[0], c[1], c[2].x, c[2].y);
  if (area == 0) return;  // edge-on: nothing of it shows
  if (area < 0) {
    std::swap(c[1], c[2]);
    area = -area;
  }

  const auto firstPixel = [](std::int64_t lo, int size) {
    // The first pixel whose centre is at or past lo.
    const std::int64_t p = (lo - kHalfPixel + kSubpixels - 1) >> kSubpixelBits;
    return static_cast<int>(std::clamp<std::int64_t>(p, 0, size));
  };
  const auto lastPixel = [](std::int64_t hi, int size) {
    const std::int64_t p = (hi - kHalfPixel) >> kSubpixelBits;
    return static_cast<int>(std::clamp<std::int64_t>(p, -1, size - 1));
  };
  const int x0 = firstPixel(std::min({c[0].x, c[1].x, c[2].x}), target.width);
  const int x1 = lastPixel(std::max({c[0].x, c[1].x, c[2].x}), target.width);
  const int y0 = firstPixel(std::min({c[0].y, c[1].y, c[2].y}), target.height);
  const int y1 = lastPixel(std::max({c[0].y, c[1].y, c[2].y}), target.height);
  if (x0 > x1 || y0 > y1) return;

  // Edge k lies opposite corner k; its value, over the area, is corner k's
  // weight.
  const std::array<std::array<int, 2>, 3> ends{{{1, 2}, {2, 0}, {0, 1}}};
  std::array<std::int64_t, 3> stepX{}, stepY{}, rowStart{}, fill{};
  const std::int64_t startX = std::int64_t{x0} * kSubpixels + kHalfPixel;
  const std::int64_t startY = std::int64_t{y0} * kSubpixels + kHalfPixel;
  for (std::size_t k = 0; k < 3; ++k) {
    const Corner& a = c[static_cast<std::size_t>(ends[k][0])];
    const Corner& b = c[static_cast<std::size_t>(ends[k][1])];
    stepX[k] = -(b.y - a.y) * kSubpixels;
    stepY[k] = (b.x - a.x) * kSubpixels;
    rowStart[k] = EdgeValue(a, b, startX, startY);
    fill[k] = TopOrLeft(a, b) ? 0 : -1;  // off the edge unless top or left
  }

  const Image* texture = UsableTexture(material.texture);
  const bool plain = texture == nullptr && !tri.smooth;
  const float flatShade = Shade(seen, light);
  const Rgb& colour = material.colour;
  const Rgb plainColour{colour[0] * flatShade, colour[1] * flatShade, colour[2] * flatShade};
  const float inverseArea = 1.0f / static_cast<float>(area);
  const bool blend = material.seeThrough;
  const std::optional<std::array<Plane, 3>> exact = plain ? std::nullopt : ExactWeights(c);

  const std::array<std::uint8_t, 3> plainBytes{ToByte(plainColour[0]), ToByte(plainColour[1]),
                                               ToByte(plainColour[2])};
  const std::int64_t count = x1 - x0 + 1;

  for (int y = y0; y <= y1; ++y) {
    Run run{0, count - 1};
    for (std::size_t k = 0; k < 3; ++k) {
      const Run r = RunOf(rowStart[k] + fill[k], stepX[k], count);
      run.first = std::max(run.first, r.first);
      run.last = std::min(run.last, r.last);
    }
    std::int64_t e0 = rowStart[0] + run.first * stepX[0];
    std::int64_t e1 = rowStart[1] + run.first * stepX[1];
    std::int64_t e2 = rowStart[2] + run.first * stepX[2];
    for (std::int64_t j = run.first; j <= run.last;
         ++j, e0 += stepX[0], e1 += stepX[1], e2 += stepX[2]) {
      const int x = x0 + static_cast<int>(j);
      const float b0 = static_cast<float>(e0) * inverseArea;
      const float b1 = static_cast<float>(e1) * inverseArea;
      const float b2 = static_cast<float>(e2) * inverseArea;
      const float nearness = b0 * c[0].nearness + b1 * c[1].nearness + b2 * c[2].nearness;
      const std::size_t i = target.At(x, y);
      if (!(nearness > target.nearness[i])) continue;
      if (plain && !blend) {
        target.nearness[i] = nearness;
        std::copy(plainBytes.begin(), plainBytes.end(),
                  target.rgba.begin() + static_cast<std::ptrdiff_t>(4 * i));
        continue;
      }

      Rgb out = plainColour;
      if (!plain) {
        // The corners' weights, perspective-correct.
        std::array<double, 3> w{b0, b1, b2};
        if (exact) {
          const double px = x + 0.5, py = y + 0.5;
          for (std::size_t k = 0; k < 3; ++k) w[k] = (*exact)[k].At(px, py);
        }
        for (std::size_t k = 0; k < 3; ++k) w[k] *= c[k].q;
        const double toUnit = 1 / (w[0] + w[1] + w[2]);
        const double w0 = w[0] * toUnit, w1 = w[1] * toUnit, w2 = w[2] * toUnit;
        const Rgb base = texture == nullptr
                             ? colour
                             : Texel(*texture, w0 * c[0].u + w1 * c[1].u + w2 * c[2].u,
                                     w0 * c[0].v + w1 * c[1].v + w2 * c[2].v);
        float shade = flatShade;
        if (tri.smooth) {
          const Vec3 n = detail::Normalized({w0 * c[0].n[0] + w1 * c[1].n[0] + w2 * c[2].n[0],
                                             w0 * c[0].n[1] + w1 * c[1].n[1] + w2 * c[2].n[1],
                                             w0 * c[0].n[2] + w1 * c[1].n[2] + w2 * c[2].n[2]});
          shade = Shade(Drawable(n) ? n : seen, light);
        }
        out = {base[0] * shade, base[1] * shade, base[2] * shade};
      }
      if (blend) {
        const Rgb under = Get(target, i);
        for (std::size_t k = 0; k < 3; ++k) {
          out[k] = under[k] + (out[k] - under[k]) * kSeeThroughOpacity;
        }
      } else {
        target.nearness[i] = nearness;
      }
      Put(target, i, out);
    }
    for (std::size_t k = 0; k < 3; ++k) rowStart[k] += stepY[k];
  }
}

// How far behind the face drawn at a pixel something may be and still
// show: drawn nearness <= nearness * factor + offset. A pixel spans depth /
// scale at a depth under perspective, so there the bias is a share of the
// depth; orthographically it is a fixed length.
struct Tolerance {
  double factor = 1, offset = 0;
};
Tolerance ToleranceOf(const Camera& camera) {
  if (!camera.perspective) return {1, kDepthBiasPixels / camera.scale};
  const double share = std::min(kDepthBiasPixels / camera.scale, kMostBiasShare);
  return {1 / (1 - share), 0};
}

double NearnessOf(const Camera& camera, double depth) {
  return camera.perspective ? 1 / depth : -depth;
}

bool Shows(const Target& target, const Tolerance& tolerance, std::size_t i, double nearness) {
  return target.nearness[i] <= nearness * tolerance.factor + tolerance.offset;
}

// Marks the pixels of a segment that show: along its longer direction on
// the picture, the pixel each row or column's centre line crosses it in, so
// that a line on pixel borders, as round numbers frame it, has no gaps.
void MarkSegment(const Target& target, const Camera& camera, const Segment& s,
                 std::vector<std::uint8_t>& marks) {
  const detail::ScreenPoint a = detail::Project(camera, detail::ToVec(s.a));
  const detail::ScreenPoint b = detail::Project(camera, detail::ToVec(s.b));
  const bool alongX = std::abs(b.x - a.x) >= std::abs(b.y - a.y);
  const double from = alongX ? a.x : a.y, to = alongX ? b.x : b.y;
  if (from == to) return;  // seen end-on
  const int size = alongX ? target.width : target.height;
  const double lo = std::max(std::ceil(std::min(from, to) - 0.5), 0.0);
  const double hi = std::min(std::floor(std::max(from, to) - 0.5), size - 1.0);
  const double na = NearnessOf(camera, a.depth), nb = NearnessOf(camera, b.depth);
  const Tolerance tolerance = ToleranceOf(camera);
  const double perStep = 1 / (to - from);
  for (double step = lo; step <= hi; ++step) {
    const double t = (step + 0.5 - from) * perStep;
    const double across = FloorOf(alongX ? a.y + (b.y - a.y) * t : a.x + (b.x - a.x) * t);
    const double px = alongX ? step : across, py = alongX ? across : step;
    if (px < 0 || py < 0 || px >= target.width || py >= target.height) continue;
    const std::size_t i = target.At(static_cast<int>(px), static_cast<int>(py));
    if (Shows(target, tolerance, i, na + (nb - na) * t)) marks[i] = 1;
  }
}

void DrawMarker(Target& target, const Camera& camera, const Marker& m) {
  const detail::ScreenPoint s = detail::Project(camera, detail::ToVec(m.at));
  const int cx = static_cast<int>(std::floor(s.x)), cy = static_cast<int>(std::floor(s.y));
  const double nearness = NearnessOf(camera, s.depth);
  const Tolerance tolerance = ToleranceOf(camera);
  for (int dy = -kMarkerReach; dy <= kMarkerReach; ++dy) {
    for (int dx = -kMarkerReach; dx <= kMarkerReach; ++dx) {
      const int reach = std::abs(dx) + std::abs(dy);
      const int x = cx + dx, y = cy + dy;
      if (reach > kMarkerReach || x < 0 || y < 0 || x >= target.width || y >= target.height) {
        continue;
      }
      const std::size_t i = target.At(x, y);
      if (!Shows(target, tolerance, i, nearness)) continue;
      Put(target, i, reach == kMarkerReach ? kMarkerOutline : m.colour);
    }
  }
}

}  // namespace

RenderResult Render(const Scene& scene, const RenderOptions& options) {
  assert(options.width >= 1 && options.width <= kMostSide);
  assert(options.height >= 1 && options.height <= kMostSide);
  RenderResult result;
  if (options.width < 1 || options.width > kMostSide || options.height < 1 ||
      options.height > kMostSide) {
    result.error = "picture size out of range";
    return result;
  }

  // What can be drawn, and the bounds it spans.
  std::vector<Vec3> normals(scene.triangles.size());
  detail::Bounds bounds;
  bool anything = false;
  for (std::size_t k = 0; k < scene.triangles.size(); ++k) {
    normals[k] = FaceNormal(scene.triangles[k]);
    if (!Drawable(normals[k])) continue;
    anything = true;
    for (const auto& p : scene.triangles[k].p) bounds.Add(detail::ToVec(p));
  }
  for (const Marker& m : scene.markers) {
    if (!Finite(m.at)) continue;
    anything = true;
    bounds.Add(detail::ToVec(m.at));
  }
  if (!anything) {
    result.error = "nothing to draw: the scene is empty";
    return result;
  }
  for (const Segment& s : scene.edges) {
    if (!Finite(s.a) || !Finite(s.b)) continue;
    bounds.Add(detail::ToVec(s.a));
    bounds.Add(detail::ToVec(s.b));
  }

  const Camera camera = detail::Frame(options.view, bounds, options.width, options.height);
  const Vec3 light = detail::LightDirection(camera);
  const std::size_t pixels =
      static_cast<std::size_t>(options.width) * static_cast<std::size_t>(options.height);
  Target target;
  target.width = options.width;
  target.height = options.height;
  target.nearness.assign(pixels, -std::numeric_limits<float>::infinity());
  target.rgba.resize(pixels * 4);
  for (std::size_t i = 0; i < pixels; ++i) std::memcpy(&target.rgba[4 * i], kBackground.data(), 4);

  const auto materialOf = [&](const Triangle& t) -> const Material& {
    if (t.material < 0 || static_cast<std::size_t>(t.material) >= scene.materials.size()) {
      return kDefaultMaterial;
    }
    return scene.materials[static_cast<std::size_t>(t.material)];
  };
  const auto fill = [&](bool seeThrough) {
    for (std::size_t k = 0; k < scene.triangles.size(); ++k) {
      const Triangle& t = scene.triangles[k];
      const Material& m = materialOf(t);
      if (m.seeThrough != seeThrough || !Drawable(normals[k])) continue;
      FillTriangle(target, camera, t, normals[k], m, light);
    }
  };

  fill(false);
  if (!scene.edges.empty()) {
    // Marked first and darkened once, so that edges meeting at a corner or
    // given twice darken no more than one.
    std::vector<std::uint8_t> marks(pixels, 0);
    for (const Segment& s : scene.edges) {
      if (Finite(s.a) && Finite(s.b)) MarkSegment(target, camera, s, marks);
    }
    for (std::size_t i = 0; i < pixels; ++i) {
      if (marks[i] == 0) continue;
      const Rgb c = Get(target, i);
      Put(target, i, {c[0] * kEdgeShade, c[1] * kEdgeShade, c[2] * kEdgeShade});
    }
  }
  fill(true);
  for (const Marker& m : scene.markers) {
    if (Finite(m.at)) DrawMarker(target, camera, m);
  }

  result.image.width = target.width;
  result.image.height = target.height;
  result.image.rgba = std::move(target.rgba);
  return result;
}

}  // namespace tarnwick::render
