// Texture mapping of imported faces: reading a plane line's projection, the
// Quake III projection of a point (standard axes or a brush primitive's
// matrix), and the import's table of textures with their materials. Images
// are searched for as the game searches for them, and loaded once per import.
#include "texmap.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "shaders.h"
#include "text.h"

MappedTextureTable MappedTextures;

namespace {

// The entry MapTexture found or made last, or -1.
int LastMapped = -1;

// The table's entries by the folded hash of their names, so that a name met
// again is found without walking the table: open addressing, probed
// linearly, twice the table's size so that it never fills. A slot holds an
// entry's index plus one (0: empty) and its name's hash. Cleared with the
// table.
constexpr int MappedIndexSize = 2 * MaxMappedTextures;
static_assert((MappedIndexSize & (MappedIndexSize - 1)) == 0, "a power of two");
int MappedIndexEntry[MappedIndexSize];
unsigned MappedIndexHash[MappedIndexSize];

// Radiant's brush-primitive axes treat a normal component this small as 0,
// so that axis-aligned faces get exact axes.
constexpr double PrimitiveNormalEpsilon = 1e-6;
// How much nearer a later axis pair's normal must be than an earlier one's
// for the standard projection to take it.
constexpr double AxisPairMargin = 0.0001;
constexpr double Pi = 3.14159265358979323846;

// The standard projection's table: a face normal and its u and v axes.
const double AxisTable[6][3][3] = {
    {{0, 0, 1}, {1, 0, 0}, {0, -1, 0}},   // +Z
    {{0, 0, -1}, {1, 0, 0}, {0, -1, 0}},  // -Z
    {{1, 0, 0}, {0, 1, 0}, {0, 0, -1}},   // +X
    {{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}},  // -X
    {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},   // +Y
    {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}},  // -Y
};

// The image names the game tries for a name without a usable extension.
const char* const ImageExtensions[] = {".tga", ".jpg", ".png"};

double Dot(const double a[3], const double b[3]) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

const char* SkipBlanks(const char* p) {
  while (IsBlank(*p)) ++p;
  return p;
}

// The number at p (after blanks) into value, p moved past it; value stays
// and p stays when there is none. from_chars reads numbers the same in
// every locale.
bool ReadNumber(const char*& p, float& value) {
  const char* start = SkipBlanks(p);
  const char* end = start;
  while (*end != '\0' && !IsBlank(*end) && *end != '(' && *end != ')') ++end;
  if (*start == '+') ++start;  // from_chars takes no plus sign
  // Most of these numbers are whole ("0", "-16"): up to seven digits they are
  // exact floats, as from_chars would give them, without its cost.
  const char* digits = *start == '-' ? start + 1 : start;
  if (end > digits && end - digits <= 7) {
    int whole = 0;
    const char* d = digits;
    while (d < end && *d >= '0' && *d <= '9') whole = whole * 10 + (*d++ - '0');
    if (d == end) {
      value = *start == '-' ? -static_cast<float>(whole) : static_cast<float>(whole);
      p = end;
      return true;
    }
  }
  float read = 0;
  const auto [stop, error] = std::from_chars(start, end, read);
  // An infinity or NaN would only spread into every coordinate of the face.
  if (error != std::errc() || stop == start || !std::isfinite(read)) return false;
  value = read;
  p = stop;
  return true;
}

bool Expect(const char*& p, char c) {
  const char* q = SkipBlanks(p);
  if (*q != c) return false;
  p = q + 1;
  return true;
}

// The word at p (after blanks) into out, cut to size - 1; p moved past it.
void ReadWord(const char*& p, char* out, int size) {
  p = SkipBlanks(p);
  int n = 0;
  while (*p != '\0' && !IsBlank(*p)) {
    if (n < size - 1) out[n++] = *p;
    ++p;
  }
  out[n] = '\0';
}

// "( ( a b c ) ( d e f ) )" at p into the matrix; false when it is not all there.
bool ReadPrimitiveMatrix(const char*& p, float matrix[2][3]) {
  if (!Expect(p, '(')) return false;
  for (int row = 0; row < 2; ++row) {
    if (!Expect(p, '(')) return false;
    for (int k = 0; k < 3; ++k) {
      if (!ReadNumber(p, matrix[row][k])) return false;
    }
    if (!Expect(p, ')')) return false;
  }
  return Expect(p, ')');
}

int NonZeroAxis(const double a[3]) {
  if (a[0] != 0) return 0;
  if (a[1] != 0) return 1;
  return 2;
}

// The standard projection's axes for the normal, turned by the rotation.
void StandardAxes(const TextureProjection& t, const double normal[3], double u[3], double v[3]) {
  const int pair = TextureAxisPair(normal);
  for (int k = 0; k < 3; ++k) {
    u[k] = AxisTable[pair][1][k];
    v[k] = AxisTable[pair][2][k];
  }
  // Both axes turn in the plane of the two coordinates they use.
  double s, c;
  RotationSinCos(t.rotation, s, c);
  const int sv = NonZeroAxis(u), tv = NonZeroAxis(v);
  double* axes[2] = {u, v};
  for (double* a : axes) {
    const double ns = c * a[sv] - s * a[tv];
    const double nt = s * a[sv] + c * a[tv];
    a[sv] = ns;
    a[tv] = nt;
  }
}

// The axes Radiant derives from a brush primitive's normal.
void PrimitiveAxes(const double normal[3], double axisX[3], double axisY[3]) {
  double n[3];
  for (int k = 0; k < 3; ++k) n[k] = std::fabs(normal[k]) < PrimitiveNormalEpsilon ? 0 : normal[k];
  const double rotY = -std::atan2(n[2], std::sqrt(n[0] * n[0] + n[1] * n[1]));
  const double rotZ = std::atan2(n[1], n[0]);
  axisX[0] = -std::sin(rotZ);
  axisX[1] = std::cos(rotZ);
  axisX[2] = 0;
  axisY[0] = -std::sin(rotY) * std::cos(rotZ);
  axisY[1] = -std::sin(rotY) * std::sin(rotZ);
  axisY[2] = -std::cos(rotY);
}

char Fold(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(const char* a, const char* b) {
  // A name mostly comes back written as it was first met: one library
  // comparison, before the folding walk.
  if (std::strcmp(a, b) == 0) return true;
  while (*a != '\0' && Fold(*a) == Fold(*b)) ++a, ++b;
  return Fold(*a) == Fold(*b);
}

// The length of path without its extension (a dot after the last slash).
int StemLength(const char* path) {
  int length = static_cast<int>(std::strlen(path));
  for (int i = length - 1; i >= 0 && path[i] != '/' && path[i] != '\\'; --i) {
    if (path[i] == '.') return i;
  }
  return length;
}

bool LoadWithExtensions(cimage& image, const char* path) {
  const int stem = StemLength(path);
  for (const char* extension : ImageExtensions) {
    char candidate[ShaderTextSize];
    PrintText(candidate, sizeof candidate, "%.*s%s", stem, path, extension);
    if (image.Load(candidate)) return true;
  }
  return false;
}

// The texture's image as the game finds it: the shader's editor image as
// written, then under the other extensions; then textures/NAME (the shader's
// name, else the face's) with each extension.
bool LoadTextureImage(cimage& image, const char* name, int shader) {
  if (shader >= 0) {
    const char* editorImage = ShaderTable.entries[shader].image;
    if (image.Load(editorImage) || LoadWithExtensions(image, editorImage)) return true;
    name = ShaderTable.entries[shader].name;
  }
  char path[ShaderTextSize];
  if (std::strncmp(name, "textures/", 9) == 0) {
    PrintText(path, sizeof path, "%.259s%s", GameBasePath, name);
  } else {
    PrintText(path, sizeof path, "%.259stextures/%s", GameBasePath, name);
  }
  // The name's own dots are not an extension: every extension is added whole.
  for (const char* extension : ImageExtensions) {
    char candidate[ShaderTextSize];
    PrintText(candidate, sizeof candidate, "%s%s", path, extension);
    if (image.Load(candidate)) return true;
  }
  return false;
}

cmaterial* SceneMaterialNamed(const char* name) {
  const int count = Interface::NumMaterials();
  for (int i = 0; i < count; ++i) {
    cmaterial* material = Interface::GetMaterialAt(i);
    if (material != nullptr && std::strcmp(material->GetName(), name) == 0) return material;
  }
  return nullptr;
}

cmaterial* TextureMaterial(const char* name, const cimage* image) {
  cmaterial* material = CreateNewMaterial();
  if (material == nullptr) {
    MyAssertFailedLine("mat", "BSP/texmap", __LINE__);
    return nullptr;
  }
  material->SetName(name);
  UniqueNameForMaterial(material->GetName(), -1);
  if (image != nullptr) material->SetImage(*image, 0);
  Interface::AddToScene(material, 0);
  return material;
}

}  // namespace

void RotationSinCos(float degrees, double& s, double& c) {
  double d = std::fmod(static_cast<double>(degrees), 360.0);
  if (d < 0) d += 360.0;
  if (d == 0) {
    s = 0, c = 1;
  } else if (d == 90) {
    s = 1, c = 0;
  } else if (d == 180) {
    s = 0, c = -1;
  } else if (d == 270) {
    s = -1, c = 0;
  } else {
    const double radians = d * Pi / 180.0;
    s = std::sin(radians);
    c = std::cos(radians);
  }
}

void PlaneTextureProjection(const char* line, TextureProjection& projection, char* texture) {
  std::memset(&projection, 0, sizeof projection);
  // Past the third ")", found with strchr rather than byte by byte.
  const char* p = line;
  for (int parens = 0; parens < 3; ++parens) {
    p = std::strchr(p, ')');
    if (p == nullptr) return;
    ++p;
  }
  const char* rest = SkipBlanks(p);
  if (*rest == '(') {
    float matrix[2][3] = {};
    if (!ReadPrimitiveMatrix(rest, matrix)) return;
    projection.primitive = 1;
    std::memcpy(projection.matrix, matrix, sizeof matrix);
    ReadWord(rest, texture, MappedNameSize);
    return;
  }
  char name[MappedNameSize];
  ReadWord(rest, name, MappedNameSize);
  float* fields[] = {&projection.offset[0], &projection.offset[1], &projection.rotation,
                     &projection.scale[0], &projection.scale[1]};
  for (float* field : fields) {
    if (!ReadNumber(rest, *field)) break;
  }
}

void TextureNormal(const cpoint3 planePoints[3], double normal[3]) {
  const cpoint3& a = planePoints[0];
  const cpoint3& b = planePoints[1];
  const cpoint3& c = planePoints[2];
  const double e1[3] = {double(c.x) - a.x, double(c.y) - a.y, double(c.z) - a.z};
  const double e2[3] = {double(b.x) - a.x, double(b.y) - a.y, double(b.z) - a.z};
  normal[0] = e1[1] * e2[2] - e1[2] * e2[1];
  normal[1] = e1[2] * e2[0] - e1[0] * e2[2];
  normal[2] = e1[0] * e2[1] - e1[1] * e2[0];
  const double length = std::sqrt(Dot(normal, normal));
  if (length > 0) {
    for (int k = 0; k < 3; ++k) normal[k] /= length;
  }
}

int TextureAxisPair(const double normal[3]) {
  int pair = 0;
  double best = 0;
  for (int i = 0; i < 6; ++i) {
    const double d = Dot(normal, AxisTable[i][0]);
    // A later pair must win by this margin, as the map compiler chooses,
    // whose choice the game shows: a face a float step off 45 degrees then
    // keeps the axes of the face at 45 degrees it was drawn as.
    if (d > best + AxisPairMargin) {
      best = d;
      pair = i;
    }
  }
  return pair;
}

void PrepareTextureAxes(const TextureProjection& projection, const double normal[3], int width,
                        int height, FaceTextureAxes& axes) {
  if (projection.primitive) {
    PrimitiveAxes(normal, axes.s, axes.t);
    return;
  }
  StandardAxes(projection, normal, axes.s, axes.t);
  axes.scaleS = projection.scale[0] != 0 ? projection.scale[0] : 1.0;
  axes.scaleT = projection.scale[1] != 0 ? projection.scale[1] : 1.0;
  axes.width = width > 0 ? width : DefaultTextureSize;
  axes.height = height > 0 ? height : DefaultTextureSize;
}

TexturePoint ProjectOnAxes(const TextureProjection& projection, const FaceTextureAxes& axes,
                           const cpoint3& p) {
  const double point[3] = {p.x, p.y, p.z};
  TexturePoint t;
  if (projection.primitive) {
    const double x = Dot(point, axes.s), y = Dot(point, axes.t);
    const float(&m)[2][3] = projection.matrix;
    t = {m[0][0] * x + m[0][1] * y + m[0][2], m[1][0] * x + m[1][1] * y + m[1][2]};
  } else {
    const double texelS = Dot(point, axes.s) / axes.scaleS + projection.offset[0];
    const double texelT = Dot(point, axes.t) / axes.scaleT + projection.offset[1];
    t = {texelS / axes.width, texelT / axes.height};
  }
  // A scale of 1e-40 overflows the host's floats; a file would hold "inf",
  // which readers refuse.
  if (!(std::fabs(t.u) <= FLT_MAX) || !(std::fabs(t.v) <= FLT_MAX)) return {0, 0};
  return t;
}

TexturePoint ProjectTexture(const TextureProjection& projection, const double normal[3],
                            const cpoint3& p, int width, int height) {
  FaceTextureAxes axes;
  PrepareTextureAxes(projection, normal, width, height, axes);
  return ProjectOnAxes(projection, axes, p);
}

void ClearMappedTextures() {
  MappedTextures.count = 0;
  LastMapped = -1;
  std::memset(MappedIndexEntry, 0, sizeof MappedIndexEntry);
}

const MappedTexture* MapTexture(const char* name, int loadImages) {
  if (name == nullptr || name[0] == '\0') return nullptr;
  // A brush's faces mostly name one texture: the entry found last is tried
  // first. No two entries share a name, so it is the one the walk would find.
  if (LastMapped >= 0 && LastMapped < MappedTextures.count &&
      SameName(MappedTextures.entries[LastMapped].name, name))
    return &MappedTextures.entries[LastMapped];
  const unsigned hash = FoldedHash(name);
  int slot = static_cast<int>(hash & (MappedIndexSize - 1));
  for (; MappedIndexEntry[slot] != 0; slot = (slot + 1) & (MappedIndexSize - 1)) {
    const int i = MappedIndexEntry[slot] - 1;
    if (MappedIndexHash[slot] == hash && SameName(MappedTextures.entries[i].name, name)) {
      LastMapped = i;
      return &MappedTextures.entries[i];
    }
  }
  if (MappedTextures.count >= MaxMappedTextures) return nullptr;
  LastMapped = MappedTextures.count;
  MappedIndexEntry[slot] = MappedTextures.count + 1;
  MappedIndexHash[slot] = hash;

  MappedTexture& entry = MappedTextures.entries[MappedTextures.count];
  CopyText(entry.name, sizeof entry.name, name);
  entry.shader = FindShader(name);
  entry.loaded = 0;
  entry.width = DefaultTextureSize;
  entry.height = DefaultTextureSize;
  // A host that reads one map in several imports finds each texture's
  // material of the first one in its scene: the texture keeps that one.
  if (cmaterial* known = SceneMaterialNamed(entry.name)) {
    entry.material = known;
    if (known->IsValidImage(0)) {
      entry.loaded = 1;
      entry.width = known->GetImage(0)->Width();
      entry.height = known->GetImage(0)->Height();
    }
    ++MappedTextures.count;
    return &entry;
  }
  cimage image;
  if (loadImages && LoadTextureImage(image, name, entry.shader) && image.Width() > 0 &&
      image.Height() > 0) {
    entry.loaded = 1;
    entry.width = image.Width();
    entry.height = image.Height();
  }
  entry.material = TextureMaterial(entry.name, entry.loaded ? &image : nullptr);
  ++MappedTextures.count;
  return &entry;
}
