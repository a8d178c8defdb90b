// What the end-to-end tests of the tarnwick command share: running the built
// program as a process, a fresh folder per test, and reading back the brushes
// of the .map files it writes and the meshes of the mesh files it writes.
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gmock/gmock.h>

namespace cli_test {

struct RunResult {
  int status = -1;  // the exit status; 128 + signal when the program was killed
  std::string out;
  std::string err;
};

struct RunOptions {
  std::filesystem::path cwd;      // empty: the test's own working folder
  bool stderrTerminal = false;    // stderr is a pseudo-terminal instead of a pipe
  std::filesystem::path program;  // empty: the built tarnwick
  std::vector<std::string> env;   // "NAME=VALUE", added to the test's own environment
  // When set, the program's output is not read until signalWhen holds (it is
  // asked every few milliseconds, for at most a minute); then the signal is
  // sent, and the output read. A program that writes much to stderr meanwhile
  // waits on the full pipe: a run that is slow for certain.
  int signal = 0;
  std::function<bool()> signalWhen;
};

std::filesystem::path TarnwickPath();
std::filesystem::path ExamplesDir();
// The path of one bundled sample, as text for a command line.
std::string Example(const char* name);
std::filesystem::path FixturesDir();   // tests/fixtures/cli
std::filesystem::path AssimpModels();  // /usr/share/assimp/models
// The path of one fixture, or of one of assimp's test models, as text for a
// command line.
std::string Fixture(const char* name);
std::string Model(const char* name);

RunResult RunTarnwick(const std::vector<std::string>& args, const RunOptions& options = {});

// A folder made for one test and removed with everything in it afterwards.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

std::string ReadFile(const std::filesystem::path& path);
size_t CountOf(const std::string& text, const std::string& what);

using Vec3 = std::array<double, 3>;

// Matches a point within 1e-3 of v on every axis.
inline auto Near(const Vec3& v) {
  using ::testing::DoubleNear;
  return ::testing::ElementsAre(DoubleNear(v[0], 1e-3), DoubleNear(v[1], 1e-3),
                                DoubleNear(v[2], 1e-3));
}

struct MapPlane {
  std::array<Vec3, 3> points;
  std::string texture;
};

struct MapBrush {
  std::vector<MapPlane> planes;
};

// The brushes of the worldspawn entity. Lines that are neither braces, brush
// markers, key-value pairs nor planes are reported as test failures.
std::vector<MapBrush> ParseBrushes(const std::string& text);

struct Box {
  Vec3 min;
  Vec3 max;
  Vec3 Size() const { return {max[0] - min[0], max[1] - min[1], max[2] - min[2]}; }
  Vec3 Centre() const {
    return {(min[0] + max[0]) / 2, (min[1] + max[1]) / 2, (min[2] + max[2]) / 2};
  }
};

Box BoundsOf(const MapBrush& brush);
Box BoundsOf(const std::vector<MapBrush>& brushes);

// Radiant reads a plane's normal as (p3 - p1) x (p2 - p1), pointing out of the
// brush. Empty when every point of the brush lies on or behind every plane,
// else a description of the first plane that faces inward.
std::string InwardPlane(const MapBrush& brush);

// One mesh of a mesh file as assimp reads it, placed where its node places it.
struct MeshObject {
  std::string name;  // its node's
  std::vector<Vec3> points;
  std::vector<Vec3> normals;  // one per point, or none
  // Texture coordinates of channel 0, one per point, or none; v counted up
  // from the image's bottom, as assimp gives them for every format.
  std::vector<std::array<double, 2>> uvs;
  std::vector<std::array<unsigned, 3>> triangles;
  unsigned material = 0;
};

struct MeshFile {
  std::string error;  // assimp's, when it could not read the file
  std::vector<MeshObject> objects;
  std::vector<std::string> materialNames;
  std::vector<std::string> diffuseTextures;  // per material, "" for none
};

// Reads a mesh file with assimp, without post-processing, so that the winding
// and normals are the file's. The tests link no assimp: the library is loaded
// when first needed.
MeshFile ReadMeshFile(const std::filesystem::path& path);

Box BoundsOf(const std::vector<Vec3>& points);
// A triangle's normal from its winding, counter-clockwise seen from its front:
// (b - a) x (c - a), not normalised.
Vec3 WindingNormal(const MeshObject& object, const std::array<unsigned, 3>& triangle);
// The volume the triangles enclose, positive when they face outward.
double SignedVolume(const MeshObject& object);

}  // namespace cli_test
