// The software renderer on a map-sized scene: 2,500 boxes of 12 triangles on
// a 50 x 50 grid (30,000 triangles), a third of them textured, with their
// feature edges and a marker on each tenth, drawn at 1280 x 720; and the
// feature edges and PNG encoding on their own.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <array>
#include <cstdint>
#include <vector>

#include "render.h"

namespace {

using namespace tarnwick::render;
using P3 = std::array<float, 3>;

constexpr int kGrid = 50;
// Boxes 32 wide stand 48 apart, so a gap of 16 stays between neighbours and no two boxes share a
// face.
constexpr float kSpacing = 48, kSize = 32;

void AddBox(std::vector<Triangle>& out, P3 lo, P3 hi, int material) {
  // Bits 0, 1 and 2 of the corner number pick hi over lo in x, y and z: corner 5 is high x, low y,
  // high z. The face table depends on this numbering.
  const auto corner = [&](int i) {
    return P3{(i & 1) ? hi[0] : lo[0], (i & 2) ? hi[1] : lo[1], (i & 4) ? hi[2] : lo[2]};
  };
  // Each row goes counter-clockwise seen from outside, so the cross product of its first two edges
  // points out of the box; reordering a row can flip its face.
  const int faces[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4},
                           {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
  const std::array<float, 2> uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (const auto& f : faces) {
    Triangle a, b;
    // The quad is cut along the diagonal from its first to its third corner, and both halves keep
    // its winding.
    a.p = {corner(f[0]), corner(f[1]), corner(f[2])};
    a.uv = {uv[0], uv[1], uv[2]};
    b.p = {corner(f[0]), corner(f[2]), corner(f[3])};
    b.uv = {uv[0], uv[2], uv[3]};
    a.material = b.material = material;
    out.push_back(a);
    out.push_back(b);
  }
}

Image Checker() {
  constexpr int kSide = 64;
  Image t{kSide, kSide, std::vector<std::uint8_t>(kSide * kSide * 4)};
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      // Squares are 8 texels wide: x = 8, y = 0 gives 1 + 0, odd, so dark.
      const bool light = ((x / 8) + (y / 8)) % 2 == 0;
      const auto i = static_cast<std::size_t>((y * kSide + x) * 4);
      t.rgba[i] = light ? 220 : 90;
      t.rgba[i + 1] = light ? 200 : 70;
      t.rgba[i + 2] = light ? 160 : 50;
      t.rgba[i + 3] = 255;
    }
  }
  return t;
}

const Image& Texture() {
  // Scene materials keep a pointer to this image, so it must outlive the scene; a static does.
  static const Image texture = Checker();
  return texture;
}

Scene MakeScene() {
  Scene scene;
  scene.materials = {{{0.7f, 0.7f, 0.7f}}, {{0.5f, 0.6f, 0.8f}}, {{1, 1, 1}, &Texture()}};
  for (int row = 0; row < kGrid; ++row) {
    for (int column = 0; column < kGrid; ++column) {
      const float x = static_cast<float>(column) * kSpacing, y = static_cast<float>(row) * kSpacing;
      // Heights run from 32 to 160: row 1, column 2 gives 13 % 5 = 3, so 4 * 32 = 128.
      const float height = kSize * static_cast<float>(1 + (row * 7 + column * 3) % 5);
      AddBox(scene.triangles, {x, y, 0}, {x + kSize, y + kSize, height}, (row + column) % 3);
      // As 50 is a multiple of 10, this picks columns 0, 10, 20, 30 and 40 of each row, 250
      // markers.
      if ((row * kGrid + column) % 10 == 0) {
        scene.markers.push_back({{x + kSize / 2, y + kSize / 2, height + 16}});
      }
    }
  }
  // Needs the finished triangle list, so it follows the loops.
  scene.edges = FeatureEdges(scene.triangles);
  return scene;
}

const Scene& TheScene() {
  static const Scene scene = MakeScene();
  return scene;
}

// The high-water mark of the whole process, which never falls: a later view's figure includes the
// peaks of earlier ones.
double PeakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // Linux gives kilobytes
}

void BM_Render(benchmark::State& state) {
  // Fetched before the loop, so building the scene is not timed.
  const Scene& scene = TheScene();
  const RenderOptions options{static_cast<View>(state.range(0)), 1280, 720};
  for (auto _ : state) {
    RenderResult r = Render(scene, options);
    benchmark::DoNotOptimize(r.image.rgba.data());
  }
  state.counters["triangles"] = static_cast<double>(scene.triangles.size());
  state.counters["edges"] = static_cast<double>(scene.edges.size());
  state.counters["peak_MB"] = PeakMegabytes();
}
BENCHMARK(BM_Render)
    ->ArgName("view")
    ->Arg(static_cast<int>(View::ThreeQuarter))
    ->Arg(static_cast<int>(View::Top))
    ->Arg(static_cast<int>(View::Iso))
    ->Unit(benchmark::kMillisecond);

void BM_FeatureEdges(benchmark::State& state) {
  const Scene& scene = TheScene();
  for (auto _ : state) {
    std::vector<Segment> edges = FeatureEdges(scene.triangles);
    benchmark::DoNotOptimize(edges.data());
  }
  state.counters["triangles"] = static_cast<double>(scene.triangles.size());
}
BENCHMARK(BM_FeatureEdges)->Unit(benchmark::kMillisecond);

void BM_EncodePng(benchmark::State& state) {
  // Rendered once, untimed; the loop encodes the same picture each time.
  const Image image = Render(TheScene(), {View::ThreeQuarter, 1280, 720}).image;
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::vector<std::uint8_t> png = EncodePng(image);
    bytes = png.size();
    benchmark::DoNotOptimize(png.data());
  }
  state.counters["png_KB"] = static_cast<double>(bytes) / 1024.0;
}
BENCHMARK(BM_EncodePng)->Unit(benchmark::kMillisecond);

}  // namespace
