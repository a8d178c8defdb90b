// A small software renderer: a scene of triangles, faint edges and point
// markers drawn into an RGBA picture with a z-buffer, and the picture as PNG
// bytes. Pure: it knows no host, plugin or file; the caller writes the bytes.
// World coordinates are Z up, as a map's are.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::render {

// Row 0 is the top row; four bytes a pixel, red first.
struct Image {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgba;

  std::array<std::uint8_t, 4> Pixel(int x, int y) const;
};

// A texture, when there is one, is sampled nearest-texel and repeats; u runs
// to the right and v up (v = 0 at the texture's bottom row, as OBJ writes it).
// A textured face shows the texture's colour, an untextured one `colour`.
struct Material {
  std::array<float, 3> colour{0.7f, 0.7f, 0.7f};
  const Image* texture = nullptr;
  bool seeThrough = false;  // blended over what lies behind, writing no depth
};

// Drawn from both sides, since a mesh file's winding cannot be trusted.
// `smooth` shades by the corners' normals (patches), otherwise by the face.
struct Triangle {
  std::array<std::array<float, 3>, 3> p;
  std::array<std::array<float, 2>, 3> uv{};
  std::array<std::array<float, 3>, 3> normal{};
  bool smooth = false;
  int material = 0;  // index into Scene::materials; out of range draws the default
};

struct Segment {
  std::array<float, 3> a, b;
};

// A point entity, drawn as a small outlined diamond.
struct Marker {
  std::array<float, 3> at;
  std::array<float, 3> colour{1, 0.5f, 0};
};

struct Scene {
  std::vector<Material> materials;
  std::vector<Triangle> triangles;
  std::vector<Segment> edges;  // darkened faintly where they lie on a visible face
  std::vector<Marker> markers;
};

// ThreeQuarter: perspective from the front right, above. Iso: orthographic at
// the isometric angle from the same side. Top looks down -Z (+X right, +Y up),
// Front along +Y (+X right, +Z up), Side along -X (+Y right, +Z up).
enum class View { ThreeQuarter, Top, Front, Side, Iso };

// "top", "front", "side", "iso" and "three-quarter".
std::optional<View> ViewNamed(std::string_view name);

constexpr int kMostSide = 16384;

struct RenderOptions {
  View view = View::ThreeQuarter;
  int width = 1280, height = 720;  // each 1..kMostSide
};

// The plain colour behind the scene.
constexpr std::array<std::uint8_t, 4> kBackground{72, 79, 89, 255};

struct RenderResult {
  Image image;        // empty when there is an error
  std::string error;  // empty on success
};

// The whole scene framed in the picture. Corners that are not finite leave
// their triangle, segment or marker out; a scene left with no triangle and no
// marker is an error, not a blank picture.
RenderResult Render(const Scene& scene, const RenderOptions& options);

// The edges worth drawing on brushes: those of a single triangle (open
// borders) and those between two triangles whose normals differ by more than
// the crease angle, leaving out the diagonals inside flat polygons. Edges
// match by exact corner positions.
std::vector<Segment> FeatureEdges(std::span<const Triangle> triangles, float creaseDegrees = 1.0f);

// The picture as PNG bytes; empty if encoding fails.
std::vector<std::uint8_t> EncodePng(const Image& image);
// PNG bytes back to an RGBA picture; nothing if they are not a picture.
std::optional<Image> DecodePng(std::span<const std::uint8_t> bytes);

}  // namespace tarnwick::render
