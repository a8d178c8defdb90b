// Texture alignments worked back from a face's texture coordinates: the
// standard projection's offsets, rotation and scales, or a brush primitive's
// texture matrix, that put a plane's texels where the face's mapping has
// them. Plain geometry in doubles without host calls; the results are the
// floats that the file's readers will hold.
#pragma once

// A texel at a corner within this of the one wanted, whole images aside, is
// the one wanted.
constexpr double AlignmentTexelTolerance = 0.01;
// Two edges whose angle has a sine below this are taken as one line: a
// triangle so thin, in space or in texel space, has no mapping to work from.
constexpr double CollapseSine = 1e-6;
// The least change a standard alignment writes, in texels per unit (a scale of
// at most a million units per texel): where the wanted mapping does not change
// along an axis at all, this one changes by 0.008 texel across 8192 units.
constexpr double LeastTexelGain = 1e-6;

// A face's mapping of space to texels (texture coordinates times the image
// size, t growing down the image), affine, and unchanged along the face's
// normal: a point takes the texels of its projection on the face's plane.
struct TexelMap {
  double origin[3];
  double texel[2];        // s and t at origin
  double gradient[2][3];  // of s and of t, per unit, in the face's plane
};

// The map that gives corners[k] the texels texels[k]; false when a number is
// not finite or the corners collapse to a line or a point, in space or in
// texel space.
bool MakeTexelMap(const double corners[3][3], const double texels[3][2], TexelMap& map);
void MapTexel(const TexelMap& map, const double p[3], double texel[2]);

// What a standard plane line says after its texture name.
struct StandardAlignment {
  float offset[2];  // texels, within the image's width and height
  float rotation;   // degrees, in (-90, 90]
  float scale[2];   // units per texel, negative for a mirrored axis
};

// The alignment that gives points[k] the texels texels[k] through the standard
// projection whose axes, unturned and unscaled, are u and v (unit coordinate
// axes, as the projection picks them for the plane). Exact when the mapping is
// a rotation and two scales of those axes; otherwise the nearest one, which
// minimises the sum of squared differences between the four texel changes per
// unit along the two projected axes, the mapping's and the alignment's, and
// then the sum of squared texel errors at the points. False when the points
// lie in one line as projected, or no finite alignment results.
bool AlignOnPoints(const double u[3], const double v[3], const double points[3][3],
                   const double texels[3][2], int width, int height, StandardAlignment& out);

// The alignment of a plane that stands on a face's edge, edge[0] to edge[1]
// with texels texels[0] and texels[1], and holds the direction across, along
// which the face's mapping does not change. No standard projection keeps its
// texels still along a direction in its plane, so this one is exact along
// the edge and, of those, changes least along across (the sum of the squared
// changes of s and t per unit); an axis along which the edge's texels do not
// change gets LeastTexelGain. False when the edge or across collapses as
// projected, or no finite alignment results.
bool AlignOnSide(const double u[3], const double v[3], const double edge[2][3],
                 const double texels[2][2], const double across[3], int width, int height,
                 StandardAlignment& out);

// The brush primitive matrix ( ( a b c ) ( d e f ) ) that gives points[k] the
// texels texels[k] in the plane's axes axisX and axisY (as the readers derive
// them from its normal), in image widths and heights: U = a x + b y + c,
// V = d x + e y + f with x = P . axisX, y = P . axisY; c and f within one
// image. Any affine mapping of the plane is held. False when the points lie in
// one line in those axes, or a number is not finite.
bool PrimitiveMatrix(const double axisX[3], const double axisY[3], const double points[3][3],
                     const double texels[3][2], int width, int height, float matrix[2][3]);

// a - b less the whole images of size in it: in [-size / 2, size / 2].
double TexelDifference(double a, double b, double size);
