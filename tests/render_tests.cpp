// The software renderer, judged by the pixels it draws: framing and the
// views' directions, occlusion and two-sided faces, textures the right way
// up, see-through faces, edges and markers, empty scenes, feature edges and
// the PNG round trip. Pictures are small so that the suite stays quick.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "render.h"

namespace {

using namespace tarnwick::render;
using P3 = std::array<float, 3>;

// Channels are ints, not bytes, so that differences such as a.r - b.r in Near can go below zero
// without wrapping. The ordering goes by red, then green, then blue; it means nothing as a colour
// and only lets an Rgb be the key of a std::map when shades are counted.
struct Rgb {
  int r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
  bool operator<(const Rgb& o) const { return std::array{r, g, b} < std::array{o.r, o.g, o.b}; }
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Rgb
// for failed comparisons to print channels.
void PrintTo(const Rgb& c, std::ostream* os) {
  *os << "rgb(" << c.r << ", " << c.g << ", " << c.b << ")";
}

// Alpha is dropped here, so tests that read pixels through At say nothing about it; SamePicture
// compares it.
Rgb At(const Image& image, int x, int y) {
  const auto p = image.Pixel(x, y);
  return {p[0], p[1], p[2]};
}
// A pixel of exactly this colour counts as not drawn in DrawnOf and in the tests that count
// shades. A face that happened to shade to it would go unseen there.
const Rgb kBg{kBackground[0], kBackground[1], kBackground[2]};
// Channel values that should be equal up to rounding to a byte.
constexpr int kByteTolerance = 2;

// The tolerance holds for each channel by itself, not for their sum: with 2, (100, 100, 100) is
// near (102, 98, 102) but not (103, 100, 100).
bool Near(const Rgb& a, const Rgb& b, int tolerance = kByteTolerance) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
         std::abs(a.b - b.b) <= tolerance;
}

// Two pictures byte for byte, or the first pixel where they differ.
::testing::AssertionResult SamePicture(const Image& a, const Image& b) {
  // Sizes are settled first because the loop below uses the bounds of a to read from both
  // pictures.
  if (a.width != b.width || a.height != b.height) {
    return ::testing::AssertionFailure()
           << a.width << " x " << a.height << " against " << b.width << " x " << b.height;
  }
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      if (a.Pixel(x, y) != b.Pixel(x, y)) {
        const auto p = a.Pixel(x, y), q = b.Pixel(x, y);
        // The int{} conversions make the channels print as numbers; byte-sized values would be
        // streamed as characters.
        return ::testing::AssertionFailure()
               << "pixel " << x << ", " << y << ": rgba(" << int{p[0]} << ", " << int{p[1]} << ", "
               << int{p[2]} << ", " << int{p[3]} << ") against rgba(" << int{q[0]} << ", "
               << int{q[1]} << ", " << int{q[2]} << ", " << int{q[3]} << ")";
      }
    }
  }
  return ::testing::AssertionSuccess();
}

// The bounds of the pixels that are not background.
struct Drawn {
  // The low bounds start above any pixel and the high ones below, so the first drawn pixel sets
  // all four. The bounds are inclusive: a width is x1 - x0 + 1. With nothing drawn, count stays 0
  // and x1 is less than x0. y0 copies x0, so x0 must stay declared before it.
  int x0 = std::numeric_limits<int>::max(), y0 = x0, x1 = -1, y1 = -1;
  int count = 0;
};
Drawn DrawnOf(const Image& image) {
  Drawn d;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      if (At(image, x, y) == kBg) continue;
      ++d.count;
      d.x0 = std::min(d.x0, x);
      d.x1 = std::max(d.x1, x);
      d.y0 = std::min(d.y0, y);
      d.y1 = std::max(d.y1, y);
    }
  }
  return d;
}

// A box's twelve triangles, wound counter-clockwise seen from outside.
std::vector<Triangle> Box(P3 lo, P3 hi, int material = 0) {
  // The bits of i choose low or high on each axis: 1 for x, 2 for y, 4 for z. Corner 5 is 1 + 4,
  // so it has the high x, the low y and the high z.
  const auto corner = [&](int i) {
    return P3{(i & 1) ? hi[0] : lo[0], (i & 2) ? hi[1] : lo[1], (i & 4) ? hi[2] : lo[2]};
  };
  // The faces come in the order low x, high x, low y, high y, low z, high z, and face f becomes
  // triangles 2f and 2f + 1. The feature edge test relies on this when it turns triangles 4 and 5,
  // the low y face.
  const int faces[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4},
                           {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
  std::vector<Triangle> out;
  for (const auto& f : faces) {
    Triangle a, b;
    // Both triangles start at f[0] and share the diagonal to f[2], which keeps the face's winding
    // in each.
    a.p = {corner(f[0]), corner(f[1]), corner(f[2])};
    b.p = {corner(f[0]), corner(f[2]), corner(f[3])};
    a.material = b.material = material;
    out.push_back(a);
    out.push_back(b);
  }
  return out;
}

// A quad facing -Y at y, spanning x and z from 0 to size, with texture
// coordinates 0..repeat from its bottom left corner.
std::vector<Triangle> FrontQuad(float y, float size, int material = 0, float repeat = 1) {
  // Seen from -Y, with x to the right and z up, these corners run counter-clockwise from the
  // bottom left, so the winding gives a normal towards -Y.
  const P3 p[4] = {{0, y, 0}, {size, y, 0}, {size, y, size}, {0, y, size}};
  // The second coordinate grows with z, so the top of the quad has the value repeat. A repeat of 2
  // runs the texture twice in each direction.
  const std::array<float, 2> uv[4] = {{0, 0}, {repeat, 0}, {repeat, repeat}, {0, repeat}};
  Triangle a, b;
  a.p = {p[0], p[1], p[2]};
  a.uv = {uv[0], uv[1], uv[2]};
  b.p = {p[0], p[2], p[3]};
  b.uv = {uv[0], uv[2], uv[3]};
  a.material = b.material = material;
  return {a, b};
}

// The checks are EXPECT because an ASSERT can't be used in a function that returns a value; after
// a failure the caller still gets whatever image came back. Tests that read pixel (80, 60) as the
// centre depend on the default size.
Image RenderOk(const Scene& scene, View view, int width = 160, int height = 120) {
  RenderResult r = Render(scene, {view, width, height});
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.image.width, width);
  EXPECT_EQ(r.image.height, height);
  return r.image;
}

const char* NameOf(View v) {
  switch (v) {
    case View::ThreeQuarter:
      return "three-quarter";
    case View::Top:
      return "top";
    case View::Front:
      return "front";
    case View::Side:
      return "side";
    case View::Iso:
      return "iso";
  }
  return "?";
}

// The list is kept by hand: a new View has to be added here to be covered by the tests that loop
// over it, and in NameOf to be named in their traces.
constexpr View kAllViews[] = {View::ThreeQuarter, View::Top, View::Front, View::Side, View::Iso};

TEST(RenderFraming, BoxFillsThePictureInsideTheBorderWithOneShadePerFaceSeen) {
  // A view along an axis sees one face of the box square on; the two slanted views see three.
  struct Case {
    View view;
    int facesSeen;
  };
  const Case cases[] = {
      {View::ThreeQuarter, 3}, {View::Top, 1}, {View::Front, 1}, {View::Side, 1}, {View::Iso, 3}};
  // A room-sized box away from the origin, and a model a unit across.
  const std::array<P3, 2> boxes[] = {{{{300, -200, 40}, {364, -150, 140}}},
                                     {{{0.5f, 0.2f, 0.1f}, {1.5f, 0.9f, 1.3f}}}};
  constexpr int kWidth = 160, kHeight = 120;
  for (const auto& box : boxes) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(NameOf(c.view)) + " box from x " + std::to_string(box[0][0]));
      Scene scene;
      scene.triangles = Box(box[0], box[1]);
      const Image image = RenderOk(scene, c.view, kWidth, kHeight);
      const Drawn d = DrawnOf(image);
      // At least one row or column of background must be left on each side, so x may run from 1 to
      // 158 and y from 1 to 118.
      EXPECT_GE(d.x0, 1);
      EXPECT_GE(d.y0, 1);
      EXPECT_LE(d.x1, kWidth - 2);
      EXPECT_LE(d.y1, kHeight - 2);
      // Fitted with a 5% margin on the tighter side, centred.
      const double spanX = (d.x1 - d.x0 + 1.0) / kWidth, spanY = (d.y1 - d.y0 + 1.0) / kHeight;
      // Only the larger share has to come near the full size, since the box's proportions rarely
      // match the picture's. From the top the first box is 64 by 50: 64 / 160 is 0.40 and 50 / 120
      // is about 0.42, so there the height is the tighter side.
      EXPECT_GE(std::max(spanX, spanY), 0.85);
      // The + 1 turns inclusive pixel bounds into the middle of the area they cover: 0 to 159
      // gives 80, exactly half of 160.
      EXPECT_NEAR((d.x0 + d.x1 + 1) / 2.0, kWidth / 2.0, 1.5);
      EXPECT_NEAR((d.y0 + d.y1 + 1) / 2.0, kHeight / 2.0, 1.5);
      // Faces turned differently shade differently.
      std::map<Rgb, int> shades;
      for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
          if (At(image, x, y) != kBg) ++shades[At(image, x, y)];
        }
      }
      int distinct = 0;
      // A shade counts as a face only if it covers at least 1% of the picture, here 192 of 19200
      // pixels, so a few stray pixels of another colour don't add a face.
      for (const auto& [shade, count] : shades) distinct += count * 100 >= kWidth * kHeight ? 1 : 0;
      EXPECT_EQ(distinct, c.facesSeen);
    }
  }
}

TEST(RenderFraming, ViewsPutTheAxesWhereTheyAreNamed) {
  // Where a marker 100 units along an axis from one at the origin lands on
  // the picture: -1 left or up, +1 right or down, 0 the same column or row.
  struct Case {
    View view;
    P3 axis;
    int dx, dy;
  };
  const Case cases[] = {
      {View::Top, {1, 0, 0}, 1, 0},           {View::Top, {0, 1, 0}, 0, -1},
      {View::Front, {1, 0, 0}, 1, 0},         {View::Front, {0, 0, 1}, 0, -1},
      {View::Side, {0, 1, 0}, 1, 0},          {View::Side, {0, 0, 1}, 0, -1},
      {View::ThreeQuarter, {1, 0, 0}, 1, 1},  {View::ThreeQuarter, {0, 1, 0}, 1, -1},
      {View::ThreeQuarter, {0, 0, 1}, 0, -1}, {View::Iso, {1, 0, 0}, 1, 1},
      {View::Iso, {0, 1, 0}, 1, -1},          {View::Iso, {0, 0, 1}, 0, -1},
  };
  constexpr P3 kWhite{1, 1, 1}, kRed{1, 0, 0};
  // The gap between the two limits keeps a small drift from passing as a direction: a coordinate
  // meant to stay may shift by a pixel at most, and one meant to move must do so by more than ten.
  constexpr double kSamePixels = 1, kMovedPixels = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(NameOf(c.view)) + " axis " + std::to_string(c.axis[0]) + " " +
                 std::to_string(c.axis[1]) + " " + std::to_string(c.axis[2]));
    Scene scene;
    // Only the offset between the two markers is judged, so it doesn't matter where the framing
    // puts the origin.
    scene.markers = {{{0, 0, 0}, kWhite},
                     {{100 * c.axis[0], 100 * c.axis[1], 100 * c.axis[2]}, kRed}};
    const Image image = RenderOk(scene, c.view);
    // The centres of the markers' fills.
    double sum[2][3] = {};
    for (int y = 0; y < image.height; ++y) {
      for (int x = 0; x < image.width; ++x) {
        const Rgb p = At(image, x, y);
        // Fills are found by exact colour, 1 becoming 255. Background and any pixel of another
        // shade give -1 and are skipped.
        const int which = p == Rgb{255, 255, 255} ? 0 : p == Rgb{255, 0, 0} ? 1 : -1;
        if (which < 0) continue;
        // Each marker's row gathers the sum of x, the sum of y and the number of pixels, from
        // which the centres are worked out below.
        sum[which][0] += x;
        sum[which][1] += y;
        sum[which][2] += 1;
      }
    }
    // These have to stop the test, as the counts are divided by next.
    ASSERT_GT(sum[0][2], 0);
    ASSERT_GT(sum[1][2], 0);
    const double d[2] = {sum[1][0] / sum[1][2] - sum[0][0] / sum[0][2],
                         sum[1][1] / sum[1][2] - sum[0][1] / sum[0][2]};
    const int expected[2] = {c.dx, c.dy};
    for (int k = 0; k < 2; ++k) {
      if (expected[k] == 0) {
        EXPECT_NEAR(d[k], 0, kSamePixels) << "coordinate " << k;
      } else {
        // Multiplying by the expected sign lets one comparison serve both directions: a move of
        // -30 where -1 is expected gives 30, which passes.
        EXPECT_GT(d[k] * expected[k], kMovedPixels) << "coordinate " << k;
      }
    }
  }
}

TEST(RenderOcclusion, NearBoxHidesTheFarOneWhicheverIsDrawnFirst) {
  // Towards the camera in each view.
  struct Case {
    View view;
    P3 towardCamera;
  };
  // These build directions of length 1, so the near box stands 200 units off in each view. For
  // ThreeQuarter, 30 degrees above the horizon, x and y are each about 0.612 and z is 0.5: 0.375 +
  // 0.375 + 0.25 = 1.
  const float c30 = std::sqrt(3.0f) / 2, s45 = std::sqrt(0.5f), iso = 1 / std::sqrt(3.0f);
  const Case cases[] = {{View::Top, {0, 0, 1}},
                        {View::Front, {0, -1, 0}},
                        {View::Side, {1, 0, 0}},
                        {View::Iso, {iso, -iso, iso}},
                        {View::ThreeQuarter, {c30 * s45, -c30 * s45, 0.5f}}};
  for (const Case& c : cases) {
    // Both orders are tried because a renderer that simply painted later faces over earlier ones
    // would pass one of them.
    for (bool nearFirst : {true, false}) {
      SCOPED_TRACE(std::string(NameOf(c.view)) + (nearFirst ? ", near first" : ", far first"));
      Scene scene;
      scene.materials = {{{0.9f, 0.1f, 0.1f}}, {{0.1f, 0.1f, 0.9f}}};
      // The near box a little larger, so that its outline holds the far one's.
      const P3 o{c.towardCamera[0] * 200, c.towardCamera[1] * 200, c.towardCamera[2] * 200};
      // The offset runs along the line of sight, so the two boxes stay centred on each other in
      // the picture. Material 0 is the red one, material 1 the blue.
      const std::vector<Triangle> nearBox =
          Box({o[0] - 22, o[1] - 22, o[2] - 22}, {o[0] + 22, o[1] + 22, o[2] + 22}, 0);
      const std::vector<Triangle> farBox = Box({-20, -20, -20}, {20, 20, 20}, 1);
      for (const auto* part :
           nearFirst ? std::array{&nearBox, &farBox} : std::array{&farBox, &nearBox}) {
        scene.triangles.insert(scene.triangles.end(), part->begin(), part->end());
      }
      const Image image = RenderOk(scene, c.view);
      int red = 0, blue = 0;
      for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
          const Rgb p = At(image, x, y);
          // Colours are told apart by the difference of two channels, not by exact value, because
          // each face has its own shade. One bluish pixel is enough to fail.
          red += p.r > p.b + 40 ? 1 : 0;
          blue += p.b > p.r + 40 ? 1 : 0;
        }
      }
      EXPECT_GT(red, 100);
      EXPECT_EQ(blue, 0);
    }
  }
}

TEST(RenderOcclusion, FacesDrawFromBothSidesAlike) {
  Triangle facing, away;
  facing.p = {P3{0, 0, 0}, P3{100, 0, 0}, P3{0, 100, 0}};
  // Swapping two corners keeps the same three points but reverses the winding, and with it the
  // normal that follows from it.
  away.p = {facing.p[0], facing.p[2], facing.p[1]};
  for (View view : {View::Top, View::ThreeQuarter}) {
    SCOPED_TRACE(NameOf(view));
    // The braces fill Scene in member order: materials, triangles, edges, markers. No material is
    // given here, though the triangles keep their default material index.
    const Image front = RenderOk({{}, {facing}, {}, {}}, view);
    const Image back = RenderOk({{}, {away}, {}, {}}, view);
    // Without this, two empty pictures would pass as alike.
    EXPECT_GT(DrawnOf(back).count, 1000);
    EXPECT_TRUE(SamePicture(front, back));
  }
}

TEST(RenderShading, SmoothFacesFollowTheirCornerNormalsFromEitherSide) {
  // A quad facing the Front view whose corner normals lean left and right.
  const auto quad = [](bool smooth, float sign) {
    std::vector<Triangle> q = FrontQuad(0, 100);
    for (Triangle& t : q) {
      t.smooth = smooth;
      for (std::size_t k = 0; k < 3; ++k) {
        // Corners at x 0 lean left and those at x 100 lean right. With sign 1 the normals point
        // towards the camera, with -1 exactly away from it. They are not of unit length: (1, -1,
        // 0) is about 1.41 long.
        const float lean = t.p[k][0] < 50 ? -1.0f : 1.0f;
        t.normal[k] = {sign * lean, -sign, 0};
      }
    }
    return q;
  };
  const auto shades = [](const Image& image) {
    std::map<Rgb, int> seen;
    // One row is enough, because the normals vary only with x.
    for (int x = 0; x < image.width; ++x) ++seen[At(image, x, image.height / 2)];
    seen.erase(kBg);
    return seen.size();
  };
  const Image flat = RenderOk({{}, quad(false, 1), {}, {}}, View::Front);
  const Image smooth = RenderOk({{}, quad(true, 1), {}, {}}, View::Front);
  // Every corner normal pointing the other way round shades the same.
  const Image turned = RenderOk({{}, quad(true, -1), {}, {}}, View::Front);
  // The flat quad carries the same corner normals with smooth off, so a single shade also shows
  // that they are left unused.
  EXPECT_EQ(shades(flat), 1u);
  EXPECT_GT(shades(smooth), 10u);
  EXPECT_TRUE(SamePicture(smooth, turned));
}

TEST(RenderTexture, TexelsLandTheRightWayUpAndRepeat) {
  // Rows top to bottom: red green / blue white.
  Image texture{2, 2, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255}};
  const Rgb texel[2][2] = {{{255, 0, 0}, {0, 255, 0}}, {{0, 0, 255}, {255, 255, 255}}};
  for (int repeat : {1, 2, 3}) {
    SCOPED_TRACE("repeat " + std::to_string(repeat));
    Scene scene;
    scene.materials = {{{0.7f, 0.7f, 0.7f}, &texture}};
    scene.triangles = FrontQuad(0, 120, 0, static_cast<float>(repeat));
    const Image image = RenderOk(scene, View::Front);
    const Drawn d = DrawnOf(image);
    // The quad faces the camera squarely: one shade, read off a white texel.
    const int cells = 2 * repeat;
    // Gives the pixel at the middle of a cell, counted from the top left. Multiplying before
    // dividing keeps the rounding below one pixel: in a quad 100 pixels wide with two cells, the
    // columns are read at 25 and 75.
    const auto cellCentre = [&](int column, int row) {
      return At(image, d.x0 + (2 * column + 1) * (d.x1 - d.x0 + 1) / (2 * cells),
                d.y0 + (2 * row + 1) * (d.y1 - d.y0 + 1) / (2 * cells));
    };
    const int shade = cellCentre(1, 1).r;
    // A dark shade would bring all the expected colours close to black, and within the tolerance
    // the texels could no longer be told apart.
    EXPECT_GT(shade, 128);
    for (int row = 0; row < cells; ++row) {
      for (int column = 0; column < cells; ++column) {
        const Rgb t = texel[row % 2][column % 2];
        const Rgb expected{t.r * shade / 255, t.g * shade / 255, t.b * shade / 255};
        EXPECT_PRED3(Near, cellCentre(column, row), expected, kByteTolerance)
            << "cell " << column << ", " << row;
      }
    }
  }
}

TEST(RenderSeeThrough, BlendsOverWhatIsBehindAndHidesBehindWhatIsNot) {
  // The weight of the see-through face in the blend: over 20, a face of 200 gives 20 + 180 * 0.35
  // = 83.
  constexpr double kOpacity = 0.35;
  struct Case {
    const char* name;
    float glassY;  // the Front view looks along +Y: lower is nearer
    bool blends;
  };
  const Case cases[] = {{"glass in front", -10, true}, {"glass behind", 10, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The two single-quad scenes supply the colours to blend, each already shaded by the renderer,
    // so the test needs no lighting formula of its own.
    Scene both, wallOnly, glassOpaque;
    const Material red{{0.9f, 0.1f, 0.1f}}, blue{{0.1f, 0.1f, 0.9f}};
    Material glass = red;
    glass.seeThrough = true;
    // Listed first, drawn after the opaque wall all the same.
    both.materials = {glass, blue};
    both.triangles = FrontQuad(c.glassY, 100, 0);
    const std::vector<Triangle> wall = FrontQuad(0, 100, 1);
    both.triangles.insert(both.triangles.end(), wall.begin(), wall.end());
    wallOnly.materials = {blue};
    wallOnly.triangles = FrontQuad(0, 100, 0);
    glassOpaque.materials = {red};
    glassOpaque.triangles = FrontQuad(c.glassY, 100, 0);

    const Image mixed = RenderOk(both, View::Front);
    const Rgb under = At(RenderOk(wallOnly, View::Front), 80, 60);
    const Rgb over = At(RenderOk(glassOpaque, View::Front), 80, 60);
    const auto mix = [&](int u, int o) {
      // Glass behind the wall must leave the wall's colour as it was.
      return c.blends ? static_cast<int>(std::lround(u + (o - u) * kOpacity)) : u;
    };
    const Rgb expected{mix(under.r, over.r), mix(under.g, over.g), mix(under.b, over.b)};
    EXPECT_PRED3(Near, At(mixed, 80, 60), expected, kByteTolerance);
    // Each pixel blended once, the ones on the glass's diagonal too.
    int others = 0;
    for (int y = 0; y < mixed.height; ++y) {
      for (int x = 0; x < mixed.width; ++x) {
        const Rgb p = At(mixed, x, y);
        // Just two colours are allowed, background and the centre's. Where both triangles of the
        // glass blended the same pixel, the 83 of the example above would go on to about 124 and
        // be counted here.
        others += p == kBg || p == At(mixed, 80, 60) ? 0 : 1;
      }
    }
    EXPECT_EQ(others, 0);
  }
}

TEST(RenderMarkers, MarkerShowsAtItsPlaceUnlessAFaceHidesIt) {
  struct Case {
    const char* name;
    float z;
    bool shows;
  };
  const Case cases[] = {{"above the floor", 10, true}, {"under the floor", -10, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene scene;
    Triangle a, b;
    a.p = {P3{0, 0, 0}, P3{100, 0, 0}, P3{100, 100, 0}};
    b.p = {P3{0, 0, 0}, P3{100, 100, 0}, P3{0, 100, 0}};
    scene.triangles = {a, b};
    scene.markers = {{{25, 75, c.z}, {0.0f, 0.8f, 1.0f}}};
    const Image image = RenderOk(scene, View::Top);
    const Drawn d = DrawnOf(image);
    // Top view: x a quarter across from the left, y a quarter down from the top.
    const int x = d.x0 + (d.x1 - d.x0 + 1) / 4, y = d.y0 + (d.y1 - d.y0 + 1) / 4;
    // Comparing the match with c.shows checks both cases at once: the marker's unshaded colour,
    // 0.8 becoming 204, must be there or must not.
    EXPECT_EQ(At(image, x, y) == (Rgb{0, 204, 255}), c.shows)
        << ::testing::PrintToString(At(image, x, y));
  }
}

TEST(RenderEdges, EdgeDarkensTheFaceItLiesOnAndNotOneInFrontOfIt) {
  constexpr double kEdgeShade = 0.65;
  struct Case {
    const char* name;
    float y;  // the Front view looks along +Y; the face is at 0
    bool shows;
  };
  // The first edge has the same depth as the face, so this also checks that an edge isn't lost to
  // the very face it lies on.
  const Case cases[] = {{"on the face", 0, true}, {"behind the face", 20, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene plain;
    plain.triangles = FrontQuad(0, 100);
    Scene edged = plain;
    // The second edge runs along the line of sight at the quad's corner, so it is seen end on. It
    // is in both scenes and so cancels out of the comparison.
    edged.edges = {{{0, c.y, 50}, {100, c.y, 50}}, {{0, -20, 0}, {0, 20, 0}}};
    plain.edges = {{{0, -20, 0}, {0, 20, 0}}};  // the same framing: bounds from -20 to 20 in y
    const Image without = RenderOk(plain, View::Front);
    const Image with = RenderOk(edged, View::Front);
    int darkened = 0, other = 0;
    const Drawn d = DrawnOf(without);
    // Two pixels are left off on each side, which keeps the quad's outline and the edge seen end
    // on out of the count. With x from 30 to 129 that leaves 32 to 127, or 96 columns, which is
    // 129 - 30 - 3.
    for (int y = d.y0 + 2; y <= d.y1 - 2; ++y) {
      for (int x = d.x0 + 2; x <= d.x1 - 2; ++x) {
        const Rgb p = At(without, x, y), q = At(with, x, y);
        if (p == q) continue;
        // The expected colour comes from the same pixel without the edge: a 200 should turn into
        // 130. A change to anything else is counted in other.
        const Rgb dark{static_cast<int>(std::lround(p.r * kEdgeShade)),
                       static_cast<int>(std::lround(p.g * kEdgeShade)),
                       static_cast<int>(std::lround(p.b * kEdgeShade))};
        (Near(q, dark) ? darkened : other) += 1;
      }
    }
    // One pixel a column across the face's inside when it shows.
    EXPECT_EQ(darkened, c.shows ? d.x1 - d.x0 - 3 : 0);
    EXPECT_EQ(other, 0);
  }
}

TEST(RenderScene, NothingDrawableIsAnErrorWithNoPicture) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  Triangle collinear, notFinite, infinite;
  collinear.p = {P3{0, 0, 0}, P3{1, 1, 1}, P3{2, 2, 2}};
  notFinite.p = {P3{0, 0, 0}, P3{nan, 0, 0}, P3{0, 1, 0}};
  infinite.p = {P3{0, 0, 0}, P3{1, 0, 0}, P3{0, inf, 0}};
  struct Case {
    const char* name;
    Scene scene;
  };
  // Edges are finite in the last case and still don't make a scene drawable: it takes a usable
  // triangle or a marker.
  const Case cases[] = {
      {"empty", {}},
      {"a triangle with no area", {{}, {collinear}, {}, {}}},
      {"corners not finite", {{}, {notFinite, infinite}, {}, {}}},
      {"a marker not finite", {{}, {}, {}, {{{0, nan, 0}}}}},
      {"edges alone", {{}, {}, {{{0, 0, 0}, {1, 1, 1}}}, {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RenderResult r = Render(c.scene, {});
    // The message is compared word for word, so rewording it in the renderer means changing it
    // here too.
    EXPECT_EQ(r.error, "nothing to draw: the scene is empty");
    EXPECT_TRUE(r.image.rgba.empty());
  }
}

TEST(RenderScene, CornersNotFiniteAreLeftOut) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  Scene clean;
  clean.triangles = Box({0, 0, 0}, {50, 60, 70});
  Scene dirty = clean;
  Triangle t;
  // One bad corner must drop the whole triangle. If its corner at 500 still counted towards the
  // bounds, the box would be framed smaller and the pictures would differ.
  t.p = {P3{0, 0, 0}, P3{nan, 0, 0}, P3{500, 500, 500}};
  // Placed in the middle of the list, between the two triangles of one face, so that skipping it
  // must leave its neighbours on both sides as they were.
  dirty.triangles.insert(dirty.triangles.begin() + 3, t);
  dirty.edges = {{{0, 0, 0}, {std::numeric_limits<float>::infinity(), 0, 0}}};
  dirty.markers = {{{nan, 0, 0}}};
  for (View view : kAllViews) {
    SCOPED_TRACE(NameOf(view));
    EXPECT_TRUE(SamePicture(RenderOk(dirty, view), RenderOk(clean, view)));
  }
}

TEST(RenderViews, NamedViews) {
  struct Case {
    const char* name;
    std::optional<View> view;
  };
  // Names match whole and in lower case only; anything else, the empty name included, gives no
  // view rather than a default one.
  const Case cases[] = {{"top", View::Top},
                        {"front", View::Front},
                        {"side", View::Side},
                        {"iso", View::Iso},
                        {"three-quarter", View::ThreeQuarter},
                        {"Top", std::nullopt},
                        {"", std::nullopt},
                        {"isometric", std::nullopt}};
  for (const Case& c : cases) {
    EXPECT_EQ(ViewNamed(c.name), c.view) << c.name;
  }
}

TEST(RenderFeatureEdges, KeepsBordersAndCreasesNotFlatDiagonals) {
  // A 2 x 2 grid of unit squares in z = 0, two triangles each.
  std::vector<Triangle> grid;
  for (float y = 0; y < 2; ++y) {
    for (float x = 0; x < 2; ++x) {
      Triangle a, b;
      a.p = {P3{x, y, 0}, P3{x + 1, y, 0}, P3{x + 1, y + 1, 0}};
      b.p = {P3{x, y, 0}, P3{x + 1, y + 1, 0}, P3{x, y + 1, 0}};
      grid.push_back(a);
      grid.push_back(b);
    }
  }
  std::vector<Triangle> box = Box({0, 0, 0}, {1, 2, 3});
  std::vector<Triangle> boxOneFaceTurned = box;
  // Both triangles of the low y face are turned. Along the edges they share with other faces, both
  // sides now run the same way instead of opposite ways, and the edges must still be paired up.
  std::swap(boxOneFaceTurned[4].p[1], boxOneFaceTurned[4].p[2]);
  std::swap(boxOneFaceTurned[5].p[1], boxOneFaceTurned[5].p[2]);
  // Two triangles folded 0.5 degrees along their shared edge.
  const float lift = std::tan(0.5f * 3.14159265f / 180);
  Triangle flatHalf, foldedHalf;
  flatHalf.p = {P3{0, 0, 0}, P3{1, 0, 0}, P3{0, 1, 0}};
  // The raised corner is about 0.707 from the shared edge, so a lift of about 0.0087 tilts this
  // half by roughly 0.7 degrees, between the creases of 0.25 and 1 tried below.
  foldedHalf.p = {P3{1, 0, 0}, P3{1, 1, lift}, P3{0, 1, 0}};
  const std::vector<Triangle> fold{flatHalf, foldedHalf};

  struct Case {
    const char* name;
    std::vector<Triangle> triangles;
    float crease;
    std::size_t edges;
  };
  // The box's 12 triangles have 18 edges, of which the 6 face diagonals are flat, leaving 12. The
  // grid has 16 edges, 4 diagonals and 4 inner sides among them, leaving 8. The fold has 4 outer
  // edges, and a fifth when its shared edge counts as a crease.
  const Case cases[] = {
      {"box", box, 1, 12},
      {"box with a face wound the other way", boxOneFaceTurned, 1, 12},
      {"single triangle", {box[0]}, 1, 3},
      {"flat grid: its border", grid, 1, 8},
      {"fold under the crease angle", fold, 1, 4},
      {"fold over the crease angle", fold, 0.25f, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Segment> edges = FeatureEdges(c.triangles, c.crease);
    EXPECT_EQ(edges.size(), c.edges);
  }
  for (const Segment& s : FeatureEdges(grid)) {
    // Both ends must lie on the same outer line, x or y at 0 or 2. The inner side from (1, 0) to
    // (1, 1) fails, as its shared x is 1, and so does the diagonal from (0, 0) to (1, 1). The
    // exact comparison works because the grid's coordinates are small whole numbers.
    const bool onBorder = (s.a[0] == s.b[0] && (s.a[0] == 0 || s.a[0] == 2)) ||
                          (s.a[1] == s.b[1] && (s.a[1] == 0 || s.a[1] == 2));
    EXPECT_TRUE(onBorder) << s.a[0] << "," << s.a[1] << " to " << s.b[0] << "," << s.b[1];
  }
}

TEST(RenderPng, RoundTripKeepsEveryByte) {
  Scene scene;
  scene.triangles = Box({0, 0, 0}, {50, 60, 70});
  scene.edges = FeatureEdges(scene.triangles);
  scene.markers = {{{25, 30, 90}}};
  const Image rendered = RenderOk(scene, View::ThreeQuarter);
  // Alpha takes the values 3, 253, 0, 255, 128 and 1. The pixel (10, 20, 30, 0) would lose its
  // colour if channels were multiplied by alpha on the way.
  const Image translucent{3, 2, {0,   1,   2,   3,   250, 251, 252, 253, 10, 20, 30, 0,
                                 255, 255, 255, 255, 7,   8,   9,   128, 0,  0,  0,  1}};
  for (const Image* image : {&rendered, &translucent}) {
    const std::vector<std::uint8_t> png = EncodePng(*image);
    // A PNG opens with an 8-byte signature, so a result no longer than that can't hold a picture.
    ASSERT_GT(png.size(), 8u);
    const std::optional<Image> back = DecodePng(png);
    ASSERT_TRUE(back.has_value());
    EXPECT_TRUE(SamePicture(*back, *image));
  }
  // Nine bytes, one more than the signature, so length alone doesn't rule it out as too short for
  // one.
  const std::vector<std::uint8_t> notPng{'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'};
  EXPECT_FALSE(DecodePng(notPng).has_value());
}

}  // namespace
