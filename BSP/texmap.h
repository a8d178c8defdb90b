// Texture mapping of imported faces, for hosts that ask for it: what a plane
// line says after its texture name (offsets, rotation and scales, or a brush
// primitive's texture matrix), the texture coordinates of a point by the
// Quake III projection, and the import's table of textures, each with its
// material and image size, loaded once per import.
#pragma once

#include "core.h"

// The size that a texture without an image counts as, as the game's tools do.
constexpr int DefaultTextureSize = 64;
// Distinct textures one import keeps; faces of further ones get no material.
constexpr int MaxMappedTextures = 4096;
constexpr int MappedNameSize = 260;

struct TextureProjection {
  int primitive;       // 1: matrix holds a brush primitive's texture matrix
  float offset[2];     // x and y offsets, in texels
  float rotation;      // degrees
  float scale[2];      // texels per unit; 0 counts as 1
  float matrix[2][3];  // ( ( a b c ) ( d e f ) ): U = a x + b y + c, V = d x + e y + f
};

// Texture coordinates in image widths and heights from the image's top left
// corner, V growing down the image.
struct TexturePoint {
  double u, v;
};

// What the plane line says after its third ")": either "NAME xoff yoff rot
// xscale yscale ..." (missing numbers count as 0), or a brush primitive's
// "( ( a b c ) ( d e f ) ) NAME ...", whose name (the word after the matrix)
// then replaces texture (MappedNameSize characters, cut to fit).
void PlaneTextureProjection(const char* line, TextureProjection& projection, char* texture);

// The unit normal of the plane line's points, (P3 - P1) x (P2 - P1), in
// double: faces at 45 degrees must choose their axes the same way every time.
void TextureNormal(const cpoint3 planePoints[3], double normal[3]);

// The standard projection's axis pair for the normal: the index of the first
// of +Z, -Z, +X, -X, +Y, -Y whose dot product with it is largest and
// positive, a later one taken only when it is larger by 0.0001 (0 when none
// is).
int TextureAxisPair(const double normal[3]);

// Where p falls on a width x height image of the face: by the face's axis
// pair, rotation, scales and offsets, or by a brush primitive's matrix in the
// axes Radiant derives from the normal (already in image units). (0, 0)
// where the numbers overflow.
TexturePoint ProjectTexture(const TextureProjection& projection, const double normal[3],
                            const cpoint3& p, int width, int height);

// The sine and cosine of a rotation in degrees, exact at the quarter turns,
// where the rounding of a computed sine would shift a texture by a fraction
// of a texel: as the projection turns its axes, for a writer that must turn
// them alike.
void RotationSinCos(float degrees, double& s, double& c);

// ProjectTexture in two steps, for the many points of one face: the axes
// and divisors the face's points share, worked out once, then each point.
struct FaceTextureAxes {
  double s[3], t[3];      // the axes points are projected on
  double scaleS, scaleT;  // standard projection: the scales, 0 counted as 1
  int width, height;      // standard projection: the image size, or the default
};
void PrepareTextureAxes(const TextureProjection& projection, const double normal[3], int width,
                        int height, FaceTextureAxes& axes);
TexturePoint ProjectOnAxes(const TextureProjection& projection, const FaceTextureAxes& axes,
                           const cpoint3& p);

// One texture the import has met, with what became of it.
struct MappedTexture {
  char name[MappedNameSize];  // as the first face that named it wrote it
  int shader;                 // its ShaderTable entry, -1 when no shader names it
  int loaded;                 // 1 when an image was found and loaded
  int width, height;          // the image's size, DefaultTextureSize without one
  cmaterial* material;        // in the scene; holds the image when loaded
};

struct MappedTextureTable {
  MappedTexture entries[MaxMappedTextures];
  int count;
};

extern MappedTextureTable MappedTextures;

// Forgets the textures of the last import (their materials stay the scene's).
void ClearMappedTextures();

// The entry of the texture called name (letter case aside). The first time
// a name is met its shader is looked up and, unless the scene already holds a
// material of that very name (an earlier import's), its image searched for
// and loaded (unless loadImages is 0) and a material of that name, holding
// the image, added to the scene. Null for an empty name or when the table is
// full.
const MappedTexture* MapTexture(const char* name, int loadImages);
