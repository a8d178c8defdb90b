// The host modeller's library (Core.dll) as the plugin sees it: scene, nodes,
// meshes, skins, materials, images, bit arrays, arrays, the triangulator and
// the assertion routine. The plugin reaches the host only through this header.
//
// The declarations are plain on purpose: the library is also built for 32-bit
// Windows, where no standard-library type may cross the DLL boundary. Classes
// with state keep it behind an opaque pointer owned by Core.
#pragma once

#include <cstddef>

// Set by the build: empty here, __declspec(dllimport/dllexport) on Windows.
#ifndef CORE_API
#define CORE_API
#endif

// ---------------------------------------------------------------- geometry

struct CORE_API cpoint3 {
  float x, y, z;

  cpoint3();
  cpoint3(float px, float py, float pz);

  cpoint3 operator+(const cpoint3& o) const;
  cpoint3 operator-(const cpoint3& o) const;
  cpoint3 operator-() const;
  cpoint3 operator*(float s) const;
  cpoint3 operator/(float s) const;

  // Scales to unit length in single precision. A zero vector stays zero.
  void Normalize();
};

// a x b.
CORE_API cpoint3 CrossProd(const cpoint3& a, const cpoint3& b);

// The plane through a, b, c: N is the unit normal along (b - a) x (c - a) and
// D = -N . a, so that N . P + D = 0 on the plane. Single precision throughout.
CORE_API void PlaneEquation(const cpoint3& a, const cpoint3& b, const cpoint3& c, cpoint3& N,
                            float* D);

// One triangle of a mesh or skin.
struct cface {
  int info;              // host's face kind
  unsigned short flags;  // host's edge and visibility flags
  int v[3];              // vertex indices
  int tv[3];             // texture vertex indices, -1 for none
  int material;          // host's material slot
  int group;             // host's smoothing group
};

// ------------------------------------------------------------- assertions

// Reports a failed check (expression, source file, line) and returns.
CORE_API void MyAssertFailedLine(const char* expression, const char* source, int line);

// Reports through MyAssertFailedLine when cond is zero, and returns.
CORE_API void array_assert(int cond);

// ------------------------------------------------------------------ arrays

CORE_API void* array_new(size_t bytes);
CORE_API void array_delete(void* data);

// A growable array whose storage comes from array_new. The plugin uses it as a
// plain record (data, count, capacity); it grows to 16 entries when empty and
// doubles when full.
template <typename T>
struct Array {
  T* data = nullptr;
  int count = 0;
  int capacity = 0;

  int Count() const { return count; }

  T& operator[](int i) {
    array_assert(i >= 0 && i < count);
    return data[i];
  }
  const T& operator[](int i) const {
    array_assert(i >= 0 && i < count);
    return data[i];
  }

  void Append(const T& value) {
    array_assert(count <= capacity);
    if (count == capacity) {
      int grown = capacity == 0 ? 16 : capacity * 2;
      T* storage = static_cast<T*>(array_new(sizeof(T) * static_cast<size_t>(grown)));
      array_assert(storage != nullptr);
      if (storage == nullptr) return;
      for (int i = 0; i < grown; ++i) storage[i] = T();
      for (int i = 0; i < count && i < grown; ++i) storage[i] = data[i];
      if (data != nullptr) array_delete(data);
      data = storage;
      capacity = grown;
    }
    data[count++] = value;
  }

  // Returns the storage to the host and leaves the array empty.
  void Free() {
    if (data != nullptr) array_delete(data);
    data = nullptr;
    count = 0;
    capacity = 0;
  }
};

struct Vertex2d {
  float x, y;
};

struct Triangle2d {
  int a, b, c;
};

// Triangulates simple 2-D contours.
class CORE_API Triangulate {
 public:
  // Fills triangles with count - 2 counter-clockwise triangles of contour
  // indices, or returns false and adds nothing.
  static bool Process(const Array<Vertex2d>& contour, Array<Triangle2d>& triangles);
  // Signed area of the contour, positive when it runs counter-clockwise.
  static float Area(const Array<Vertex2d>& contour);
};

// -------------------------------------------------------------- bit arrays

class CORE_API cbitarray {
 public:
  int numBits;  // number of bits held

  explicit cbitarray(int n = 0);
  cbitarray(const cbitarray& o);
  cbitarray& operator=(const cbitarray& o);
  ~cbitarray();

  void SetSize(int n);  // resizes, clearing every bit
  void Set(int i);
  void Set(int i, int value);
  int operator[](int i) const;
  int NumBitsSet() const;

 private:
  unsigned* words_;
};

// ------------------------------------------------------- images, materials

class CORE_API cimage {
 public:
  cimage();
  cimage(const cimage& o);
  cimage& operator=(const cimage& o);
  ~cimage();

  // Reads a TGA, JPG or PNG file; non-zero when loaded.
  int Load(const char* path);
  // The loaded file's folder, without the trailing slash, cut to size - 1.
  void GetPath(char* buf, int size) const;
  // The loaded file's name without folder and extension, cut to size - 1.
  void GetName(char* buf, int size) const;

  int Width() const;
  int Height() const;
  // RGBA, Width() * Height() * 4 bytes, or null when nothing is loaded.
  const unsigned char* Pixels() const;
  // The full path given to the last successful Load, or "".
  const char* FullPath() const;

 private:
  struct Impl;
  Impl* impl_;
};

// Material names live in a fixed buffer of this many characters.
constexpr int MaterialNameSize = 260;

class CORE_API cmaterial {
 public:
  int NumImages() const;
  int IsValidImage(int slot) const;
  cimage* GetImage(int slot);
  void SetImage(const cimage& image, int slot);
  char* GetName();  // writable, MaterialNameSize characters
  void SetName(const char* name);
  void Copy(const cmaterial& from);  // takes over from's images and name
  void Delete();                     // disposes of a material that no scene holds

 private:
  friend CORE_API cmaterial* CreateNewMaterial();
  cmaterial();
  ~cmaterial();
  cmaterial(const cmaterial&) = delete;
  cmaterial& operator=(const cmaterial&) = delete;

  struct Impl;
  Impl* impl_;
};

CORE_API cmaterial* CreateNewMaterial();
// Makes name unique among the scene's material names, in place, within
// MaterialNameSize characters. The second argument is the host's and ignored.
CORE_API void UniqueNameForMaterial(char* name, int which);

// ------------------------------------------------------------------- nodes

class CORE_API cnode {
 public:
  // The delete operation: disposes of a node that the scene never took.
  virtual ~cnode();
  virtual const char* GetNodeName();
  virtual int GetNodeType() = 0;  // 2 a mesh, 6 a skin
  virtual cmaterial* GetMaterial();
  virtual const char* GetTextureText();

  // Host-side setters, not used by the plugin.
  void SetNodeName(const char* name);
  void SetMaterial(cmaterial* material);  // not owned: the scene owns materials
  void SetTextureText(const char* text);

 protected:
  cnode();

 private:
  cnode(const cnode&) = delete;
  cnode& operator=(const cnode&) = delete;
  struct NodeImpl;
  NodeImpl* node_;
};

constexpr int NodeTypeMesh = 2;
constexpr int NodeTypeSkin = 6;

struct GeometryImpl;

class CORE_API cmesh : public cnode {
 public:
  int numVerts;
  int numFaces;

  cmesh();
  ~cmesh() override;
  int GetNodeType() override;

  // Out-of-range indices are reported through MyAssertFailedLine and give
  // a zero point or an empty face.
  cpoint3 GetVertPoint(int i) const;
  void SetVert(int i, const cpoint3& p);
  cface GetFace(int i) const;
  // Texture vertices live per vertex: the texture vertex of vertex i is
  // (0, 0, 0) until set. A face that is mapped names its corners' texture
  // vertices in tv (the vertex indices themselves), -1 for none.
  cpoint3 GetTVert(int i) const;
  void SetTVert(int i, const cpoint3& t);
  int AddVert(const cpoint3& p);  // returns the new index
  // Appends a face; one whose vertex indices are out of range is refused
  // (reported, returns -1), as the host does.
  int AddFace(const cface& f);
  void SetNormal(int i, const cpoint3& n);
  void WeldMesh(float tolerance);
  void Smooth(int mode);
  void AddMesh(const cmesh* other, int mode);
  int SelectFaceSet(const cbitarray& faces);

  // Material ids: a face's material field is the index of one of the mesh's
  // material slots. A face whose slot is missing or empty shows the node's
  // material. The slots do not own their materials: the scene does.
  int NumMaterialSlots() const;
  cmaterial* GetMaterialSlot(int id) const;           // null for a missing or empty slot
  void SetMaterialSlot(int id, cmaterial* material);  // adds slots up to id

  // Host-side, not used by the plugin.
  cpoint3 GetNormal(int i) const;
  const cbitarray& Selection() const;
  // How many meshes AddMesh has merged into this one, itself included.
  int Parts() const;
  // The arrays themselves, numVerts (faces: numFaces) long, for a writer that
  // reads them all; valid until the mesh changes.
  const cpoint3* VertArray() const;
  const cpoint3* TVertArray() const;
  const cpoint3* NormalArray() const;
  const cface* FaceArray() const;

 private:
  GeometryImpl* geo_;
};

class CORE_API cskin : public cnode {
 public:
  int numVerts;
  int numFaces;

  cskin();
  ~cskin() override;
  int GetNodeType() override;

  cpoint3 GetVertPoint(int i) const;
  cface GetFace(int i) const;

  // Host-side, not used by the plugin.
  int AddVert(const cpoint3& p);
  int AddFace(const cface& f);
  void SetVert(int i, const cpoint3& p);
  // As cmesh's.
  const cpoint3* VertArray() const;
  const cface* FaceArray() const;

 private:
  GeometryImpl* geo_;
};

CORE_API cmesh* CreateNewMesh();

// ------------------------------------------------------------------- scene

class CORE_API Interface {
 public:
  static int NumNodes();
  static cnode* GetNodeAt(int i);
  static void AddToScene(cnode* node, int flags);          // the scene takes it over
  static void AddToScene(cmaterial* material, int flags);  // likewise
  static int NumMaterials();
  static cmaterial* GetMaterialAt(int i);
  // Sizes bits to the material count; bit i is set when material i is an
  // empty slot: no node uses it and it holds no image.
  static void GetUnusedMaterials(cbitarray& bits);
  static void FocusViews(int what, int how);
  static void UpdateViews();
};

// ----------------------------------------------------------- plugin bases

// What the host calls on an exporter class's object.
class cexportplugin {
 public:
  virtual const char* Name() = 0;
  virtual const char* Ext(int i) = 0;
  virtual int NumExt() = 0;
  virtual int Export(const char* path) = 0;

 protected:
  ~cexportplugin() = default;
};

// What the host calls on an importer class's object.
class cimportplugin {
 public:
  virtual const char* Name() = 0;
  virtual const char* Ext(int i) = 0;
  virtual int NumExt() = 0;
  virtual int Import(const char* path) = 0;

 protected:
  ~cimportplugin() = default;
};

// LibType codes.
constexpr int PluginTypeImporter = 2;
constexpr int PluginTypeExporter = 3;

// LibSetTextureMapping modes: what the importer gives each face besides its
// triangles. Off: nothing, as ever. On: texture coordinates from the plane
// line and the material of its texture, one per texture, holding its image.
// NoImages: the same with every texture taken as 64 x 64 and no image loaded.
constexpr int TextureMappingOff = 0;
constexpr int TextureMappingOn = 1;
constexpr int TextureMappingNoImages = 2;
