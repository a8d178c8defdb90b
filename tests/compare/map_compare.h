// The comparison of a map with the map that came back from a mesh file, for
// the round-trip tests: brush by brush (by their face planes), face by face
// (texture name and texels at every corner), patch by patch and point entity
// by point entity. Its geometry is its own, in double precision, taken from
// the compiler's rules rather than from the code it checks, so that a fault
// shared by the exporter and the importer cannot hide itself.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "map_model.h"

namespace tarnwick::testing {

using Vec3 = std::array<double, 3>;

// A point x is inside when dot(normal, x) < offset: the normal points out.
struct Plane {
  Vec3 normal{};
  double offset = 0;
};

// A plane line's "xoff yoff rot xscale yscale".
struct StandardProjection {
  double offsetS = 0, offsetT = 0;
  double rotation = 0;            // degrees
  double scaleS = 0, scaleT = 0;  // 0 counts as 1
};

// brushDef's ( ( a b c ) ( d e f ) ): the face's own axes to normalised
// coordinates.
using PrimitiveMatrix = std::array<std::array<double, 3>, 2>;

struct Face {
  size_t line = 0;  // from 1
  std::array<Vec3, 3> points{};
  std::string texture;
  bool brushPrimitive = false;
  StandardProjection standard;  // when not brushPrimitive
  PrimitiveMatrix matrix{};     // when brushPrimitive
  Plane plane;
  // Its corners, in order around it; empty when the other planes clip the
  // face away, when its points are in a line or when an earlier face has
  // its plane.
  std::vector<Vec3> polygon;
};

struct Brush {
  size_t line = 0;    // of its "// brush" comment, else of its "{"; from 1
  size_t entity = 0;  // index into ParsedMap::entities
  std::vector<Face> faces;
  Vec3 min{}, max{};      // of its faces' corners
  int FaceCount() const;  // faces with corners
  // A brush of fewer than four faces (or with two faces back to back)
  // encloses nothing: the compiler drops it, and it is not expected back.
  bool HasFaces() const { return FaceCount() >= 4; }
};

struct Patch {
  size_t line = 0;  // as Brush::line
  size_t entity = 0;
  mapprep::PatchBlock block;
};

struct Entity {
  size_t line = 0;  // of its "{", from 1
  std::string classname;
  std::vector<mapprep::KeyValue> keys;  // in the order written
  int brushBlocks = 0;                  // brushes and patches
};

struct ParsedMap {
  std::vector<Entity> entities;
  std::vector<Brush> brushes;
  std::vector<Patch> patches;
  // Entities other than the world that hold no brush and no patch.
  std::vector<size_t> pointEntities;
  // What could not be read, each "line N: reason".
  std::vector<std::string> problems;
};

ParsedMap ReadMapForComparison(std::string_view text);

// The plane of three points as the compiler reads a plane line: the normal
// along (p3 - p1) x (p2 - p1); none when the points are in a line.
std::optional<Plane> PlaneFromPoints(const std::array<Vec3, 3>& points);

// The corners of face `which` of a brush with these planes (nullopt for a
// face without a plane): a big square in its plane cut by every other plane.
std::vector<Vec3> FacePolygon(const std::vector<std::optional<Plane>>& planes, size_t which);

// Texels (s, t) at a point: the standard projection with the face's normal,
// and brushDef's matrix times the texture's size.
std::array<double, 2> StandardTexels(const Vec3& normal, const StandardProjection& projection,
                                     const Vec3& point);
std::array<double, 2> PrimitiveTexels(const Vec3& normal, const PrimitiveMatrix& matrix,
                                      const Vec3& point, std::pair<int, int> size);

// The width and height of a texture by its name as the map writes it.
using TextureSizes = std::function<std::pair<int, int>(std::string_view texture)>;
// The compiler's size for an image it cannot find: 64 x 64.
TextureSizes DefaultTextureSizes();

struct MapComparison {
  int brushes = 0;  // original brushes with faces
  int brushesOnce = 0;
  int brushesMoreThanOnce = 0;
  int brushesMissing = 0;
  int brushesOtherClass = 0;  // of those that came back
  int brushesExtra = 0;       // back brushes that match none
  int faces = 0;              // faces of the brushes that came back
  int facesSameTexture = 0;
  int facesSameTexels = 0;
  int patches = 0;
  int patchesMatched = 0;
  int patchesExtra = 0;
  int pointEntities = 0;
  int pointEntitiesMatched = 0;
  int pointEntitiesExtra = 0;
  // The first kMaxMismatches differences in plain words, with the lines of
  // both maps; how many more there were.
  std::vector<std::string> mismatches;
  int mismatchesLeftOut = 0;

  bool AllMatched() const;
};

constexpr size_t kMaxMismatches = 20;

MapComparison CompareMaps(const ParsedMap& original, const ParsedMap& back,
                          const TextureSizes& sizes = DefaultTextureSizes());

// The counts as the header and one row of a table, columns lined up.
std::string ComparisonHeader();
std::string ComparisonRow(std::string_view name, const MapComparison& comparison);

}  // namespace tarnwick::testing
