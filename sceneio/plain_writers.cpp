// OBJ with MTL, binary PLY and binary STL written straight from the host's
// scene; see plain_writers.h.
#include "plain_writers.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "command_error.h"
#include "staged_files.h"

namespace tarnwick {

namespace fs = std::filesystem;

namespace {

// Whole numbers of up to five digits, most of a map's coordinates, are
// written as integers: for them that is the shortest text, exponent forms
// taking five characters or more, and much quicker to make.
constexpr float kWholeBelow = 100000.0f;

// Whether value is such a number. Below kWholeBelow the conversion to int
// truncates exactly, so the round trip is std::trunc without the call.
bool SmallWhole(float value) {
  return value > -kWholeBelow && value < kWholeBelow &&
         static_cast<float>(static_cast<int>(value)) == value;
}

}  // namespace

char* FloatText(char* out, float value) {
  if (SmallWhole(value) && !(value == 0.0f && std::signbit(value))) {
    return std::to_chars(out, out + kFloatTextMax, static_cast<int>(value)).ptr;
  }
  // to_chars without a format gives the shortest text that reads back as the
  // same float, fixed or with an exponent, whichever is shorter.
  const auto [end, error] = std::to_chars(out, out + kFloatTextMax, value);
  (void)error;  // kFloatTextMax holds the longest float
  return end;
}

namespace {

std::string Reason(int error) {
  return std::generic_category().message(error != 0 ? error : EIO);
}

// FloatText through a table of the texts last made, by the float's bits: a
// map's texture coordinates repeat a few thousand values over tens of
// thousands of corners, and the shortest text takes a few hundred steps to
// find. Whole numbers are quicker made than looked up.
class FloatTexts {
 public:
  char* Text(char* out, float value) {
    if (SmallWhole(value)) return FloatText(out, value);
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    if (slots_.empty()) slots_.resize(kSlots);
    Slot& slot = slots_[(bits * 0x9E3779B1u) >> (32 - kSlotBits)];
    if (slot.length == 0 || slot.bits != bits) {
      slot.bits = bits;
      slot.length = static_cast<std::uint8_t>(FloatText(slot.text, value) - slot.text);
    }
    // The whole slot: a copy of a fixed size is a few moves, and out has room
    // for kFloatTextMax characters.
    std::memcpy(out, slot.text, sizeof slot.text);
    return out + slot.length;
  }

 private:
  static constexpr int kSlotBits = 12;
  static constexpr size_t kSlots = size_t{1} << kSlotBits;
  struct Slot {
    std::uint32_t bits = 0;
    std::uint8_t length = 0;  // 0: empty; a text is never empty
    char text[kFloatTextMax] = {};
  };
  std::vector<Slot> slots_;
};

// A staged output file written through a buffer of its own: one fwrite per
// 64 KiB, and the first failed write, flush or close throws, naming the file.
class FileOut {
 public:
  FileOut(StagedFiles& staged, const std::string& target) : target_(target) {
    errno = 0;
    file_ = staged.Open(target, "wb");
    if (file_ == nullptr) Fail(errno);
  }
  ~FileOut() {
    if (file_ != nullptr) std::fclose(file_);
  }
  FileOut(const FileOut&) = delete;
  FileOut& operator=(const FileOut&) = delete;

  void Text(std::string_view text) {
    if (text.size() > kSize - used_) Drain();
    if (text.size() > kSize) {
      Write(text.data(), text.size());
      return;
    }
    std::memcpy(buffer_.data() + used_, text.data(), text.size());
    used_ += text.size();
  }
  void Char(char c) {
    Room(1);
    buffer_[used_++] = c;
  }
  void Float(float value) {
    Room(kFloatTextMax);
    char* at = buffer_.data() + used_;
    used_ = static_cast<size_t>(floats_.Text(at, value) - buffer_.data());
  }
  void Unsigned(std::uint64_t value) {
    Room(20);
    char* at = buffer_.data() + used_;
    used_ = static_cast<size_t>(std::to_chars(at, at + 20, value).ptr - buffer_.data());
  }
  // Little-endian binary values, as PLY's binary_little_endian and STL store them.
  void U8(std::uint8_t value) { Char(static_cast<char>(value)); }
  void U16(std::uint16_t value) {
    Room(2);
    for (int shift = 0; shift < 16; shift += 8) {
      buffer_[used_++] = static_cast<char>((value >> shift) & 0xFF);
    }
  }
  void U32(std::uint32_t value) {
    Room(4);
    for (int shift = 0; shift < 32; shift += 8) {
      buffer_[used_++] = static_cast<char>((value >> shift) & 0xFF);
    }
  }
  void F32(float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    U32(bits);
  }

  void Close() {
    Drain();
    errno = 0;
    const int closed = std::fclose(file_);
    file_ = nullptr;
    if (closed != 0) Fail(errno);
  }

 private:
  static constexpr size_t kSize = 64 * 1024;

  void Room(size_t bytes) {
    if (kSize - used_ < bytes) Drain();
  }
  void Drain() {
    Write(buffer_.data(), used_);
    used_ = 0;
  }
  void Write(const char* data, size_t size) {
    if (size == 0) return;
    errno = 0;
    if (std::fwrite(data, 1, size, file_) != size) Fail(errno);
  }
  [[noreturn]] void Fail(int error) const {
    throw Failure("cannot write " + Quoted(target_) + ": " + Reason(error));
  }

  std::string target_;
  std::FILE* file_ = nullptr;
  std::array<char, kSize> buffer_{};
  size_t used_ = 0;
  FloatTexts floats_;
};

// ---------------------------------------------------------------- OBJ, MTL

void Vector(FileOut& out, const char* key, const cpoint3& p) {
  out.Text(key);
  out.Float(p.x);
  out.Char(' ');
  out.Float(p.y);
  out.Char(' ');
  out.Float(p.z);
  out.Char('\n');
}

void WriteMaterialLibrary(FileOut& out, const WrittenScene& scene) {
  out.Text("# written by tarnwick\n\n");
  for (const WrittenMaterial& material : scene.materials) {
    out.Text("newmtl ");
    out.Text(material.name);
    // White, so that the texture shows as it is.
    out.Text("\nKd 1 1 1\nillum 1\n");
    if (!material.texture.empty()) {
      out.Text("map_Kd ");
      out.Text(material.texture);
      out.Char('\n');
    }
    out.Char('\n');
  }
}

// Numbers each distinct vector, told apart by its bits, in the order first
// seen: an open-addressing table of a power-of-two size, probed linearly and
// doubled before it is two thirds full. It grows with the distinct vectors,
// not the corners: sized for every corner, a map's table was four times the
// size its positions needed, each page of it faulted in.
class DistinctVectors {
 public:
  DistinctVectors() : slots_(kFirstSize), mask_(kFirstSize - 1) {}

  std::uint32_t Count() const { return count_; }

  // Empty again, in the same storage.
  void Clear() {
    std::fill(slots_.begin(), slots_.end(), Slot{});
    count_ = 0;
  }

  // The vector's number, and whether this is its first time.
  std::pair<std::uint32_t, bool> Add(const cpoint3& v) {
    const std::uint32_t x = Bits(v.x), y = Bits(v.y), z = Bits(v.z);
    Slot& slot = Find(x, y, z);
    if (slot.number != kEmpty) return {slot.number, false};
    if (3 * (size_t{count_} + 1) > 2 * slots_.size()) {
      Grow();
      Find(x, y, z) = {x, y, z, count_};
    } else {
      slot = {x, y, z, count_};
    }
    return {count_++, true};
  }

 private:
  static constexpr size_t kFirstSize = 1024;
  static constexpr std::uint32_t kEmpty = UINT32_MAX;
  struct Slot {
    std::uint32_t x = 0, y = 0, z = 0;
    std::uint32_t number = kEmpty;
  };

  // The slot holding these bits, or the empty one where they would go.
  Slot& Find(std::uint32_t x, std::uint32_t y, std::uint32_t z) {
    std::uint64_t h =
        (x * 0x9E3779B97F4A7C15ull) ^ (y * 0xC2B2AE3D27D4EB4Full) ^ (z * 0x165667B19E3779F9ull);
    h ^= h >> 29;
    for (size_t at = static_cast<size_t>(h) & mask_;; at = (at + 1) & mask_) {
      Slot& slot = slots_[at];
      if (slot.number == kEmpty || (slot.x == x && slot.y == y && slot.z == z)) return slot;
    }
  }
  void Grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    mask_ = slots_.size() - 1;
    for (const Slot& slot : old) {
      if (slot.number != kEmpty) Find(slot.x, slot.y, slot.z) = slot;
    }
  }
  static std::uint32_t Bits(float f) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
  }

  std::vector<Slot> slots_;
  size_t mask_ = 0;
  std::uint32_t count_ = 0;
};

// "f" and three corners of three indices of up to ten digits, with their
// separators and the line end.
constexpr size_t kFaceLineMax = 1 + 3 * (1 + 3 * 10 + 2) + 1;

// The 1-based index of a vector numbered from 0, at out; returns the end.
char* FileIndex(char* out, std::uint32_t number) {
  return std::to_chars(out, out + 10, std::uint64_t{number} + 1).ptr;
}

// FileIndex of the numbers below a count, made once: each face line names
// three vectors per corner, and each vector is named by several faces. Past
// kMadeBelow (a table of about a megabyte) numbers are made as they come.
class IndexTexts {
 public:
  explicit IndexTexts(std::uint32_t count) : texts_(std::min(count, kMadeBelow)) {
    for (std::uint32_t n = 0; n < texts_.size(); ++n) {
      Text& text = texts_[n];
      char* end = text.digits + sizeof text.digits;
      end = std::to_chars(text.digits, end, std::uint64_t{n} + 1).ptr;
      text.length = static_cast<std::uint8_t>(end - text.digits);
    }
  }

  // As FileIndex, with room for ten digits at out.
  char* Write(char* out, std::uint32_t number) const {
    if (number >= texts_.size()) return FileIndex(out, number);
    const Text& text = texts_[number];
    std::memcpy(out, text.digits, sizeof text.digits);
    return out + text.length;
  }

 private:
  static constexpr std::uint32_t kMadeBelow = 1u << 17;
  struct Text {
    char digits[7];  // 1-based numbers up to 131072: six digits at most
    std::uint8_t length;
  };
  std::vector<Text> texts_;
};

// The distinct positions, then the distinct normals, then the distinct
// texture coordinates (when some object has them), each written once as OBJ
// files usually hold them, then each object ("o", which editors import as an
// object of its own) with its faces, a usemtl before
// each run of faces of one material. Indices count from 1 across the file; a
// skin's faces name no normals.
void WriteObj(FileOut& out, const std::string& library, const WrittenScene& scene, bool yUp) {
  size_t verts = 0;
  for (const WrittenObject& object : scene.objects) {
    verts += static_cast<size_t>(object.geometry.numVerts);
  }
  // Each vertex's position and normal number, the objects' vertices one after another.
  std::vector<std::uint32_t> position(verts);
  std::vector<std::uint32_t> normal(verts);
  std::vector<std::uint32_t> coordinate(verts);

  out.Text("# written by tarnwick\n\nmtllib ");
  out.Text(library);
  out.Text("\n\n");
  DistinctVectors positions;
  size_t at = 0;
  for (const WrittenObject& object : scene.objects) {
    const NodeGeometry& g = object.geometry;
    for (int v = 0; v < g.numVerts; ++v) {
      const cpoint3 p = Placed(g.Vert(v), yUp);
      const auto [number, first] = positions.Add(p);
      position[at++] = number;
      if (first) Vector(out, "v ", p);
    }
  }
  out.Char('\n');
  std::uint32_t most = positions.Count();
  DistinctVectors& normals = positions;
  normals.Clear();
  at = 0;
  for (const WrittenObject& object : scene.objects) {
    const NodeGeometry& g = object.geometry;
    if (!g.HasNormals()) {
      at += static_cast<size_t>(g.numVerts);
      continue;
    }
    for (int v = 0; v < g.numVerts; ++v) {
      // The host's vertex normals point out of the solid, as the files' do;
      // the turn to +Y up turns them with the points.
      const cpoint3 n = Placed(g.Normal(v), yUp);
      const auto [number, first] = normals.Add(n);
      normal[at++] = number;
      if (first) Vector(out, "vn ", n);
    }
  }
  most = std::max(most, normals.Count());
  DistinctVectors& coordinates = positions;
  coordinates.Clear();
  at = 0;
  bool coordinatesBegun = false;
  for (const WrittenObject& object : scene.objects) {
    const NodeGeometry& g = object.geometry;
    if (!g.textured) {
      at += static_cast<size_t>(g.numVerts);
      continue;
    }
    if (!coordinatesBegun) out.Char('\n');
    coordinatesBegun = true;
    for (int v = 0; v < g.numVerts; ++v) {
      const cpoint3 t = g.TVert(v);
      const auto [number, first] = coordinates.Add(cpoint3(t.x, t.y, 0));
      coordinate[at++] = number;
      if (!first) continue;
      out.Text("vt ");
      out.Float(t.x);
      out.Char(' ');
      out.Float(t.y);
      out.Char('\n');
    }
  }
  const IndexTexts indices(std::max(most, coordinates.Count()));
  size_t base = 0;
  for (const WrittenObject& object : scene.objects) {
    const NodeGeometry& g = object.geometry;
    out.Text("\no ");
    out.Text(object.name);
    out.Char('\n');
    for (const FaceGroup& group : object.groups) {
      out.Text("usemtl ");
      out.Text(scene.materials[group.material].name);
      out.Char('\n');
      for (int f : group.faces) {
        unsigned corners[3];
        FileCorners(g.Face(f), corners);
        // The line is made here and handed over whole: "f p/t/n p/t/n p/t/n".
        char line[kFaceLineMax];
        char* end = line;
        *end++ = 'f';
        for (unsigned corner : corners) {
          *end++ = ' ';
          end = indices.Write(end, position[base + corner]);
          if (g.textured) {
            *end++ = '/';
            end = indices.Write(end, coordinate[base + corner]);
          }
          if (g.HasNormals()) {
            *end++ = '/';
            if (!g.textured) *end++ = '/';
            end = indices.Write(end, normal[base + corner]);
          }
        }
        *end++ = '\n';
        out.Text(std::string_view(line, static_cast<size_t>(end - line)));
      }
    }
    base += static_cast<size_t>(g.numVerts);
  }
}

// -------------------------------------------------------------- PLY, STL

// The objects in the order a file without objects lists them: by material,
// those without normals first within one, otherwise in scene order.
std::vector<const WrittenObject*> MergeOrder(const WrittenScene& scene) {
  std::vector<const WrittenObject*> order;
  order.reserve(scene.objects.size());
  for (const WrittenObject& object : scene.objects) order.push_back(&object);
  std::stable_sort(order.begin(), order.end(), [](const WrittenObject* a, const WrittenObject* b) {
    if (a->material != b->material) return a->material < b->material;
    return !a->geometry.HasNormals() && b->geometry.HasNormals();
  });
  return order;
}

// The three counts a file header states must fit its 32-bit fields.
std::uint32_t Count32(size_t count, const std::string& path, const char* what) {
  if (count > UINT32_MAX) {
    throw Failure("cannot write " + Quoted(path) + ": more " + what + " than the format holds");
  }
  return static_cast<std::uint32_t>(count);
}

void WritePly(FileOut& out, const std::string& path, const WrittenScene& scene, bool yUp) {
  const std::vector<const WrittenObject*> order = MergeOrder(scene);
  size_t verts = 0;
  size_t faces = 0;
  bool normals = false;
  bool coordinates = false;
  for (const WrittenObject* object : order) {
    verts += static_cast<size_t>(object->geometry.numVerts);
    faces += static_cast<size_t>(object->geometry.numFaces);
    normals = normals || object->geometry.HasNormals();
    coordinates = coordinates || object->geometry.textured;
  }
  const std::uint32_t vertCount = Count32(verts, path, "vertices");
  const std::uint32_t faceCount = Count32(faces, path, "faces");

  out.Text("ply\nformat binary_little_endian 1.0\ncomment written by tarnwick\n");
  // assimp's PLY reader takes the image from this comment.
  for (const WrittenMaterial& material : scene.materials) {
    if (material.texture.empty()) continue;
    out.Text("comment TextureFile ");
    out.Text(material.texture);
    out.Char('\n');
  }
  out.Text("element vertex ");
  out.Unsigned(vertCount);
  out.Text("\nproperty float x\nproperty float y\nproperty float z\n");
  if (normals) out.Text("property float nx\nproperty float ny\nproperty float nz\n");
  // s and t, v counted up from the image's bottom edge as in OBJ: the names
  // that assimp, Blender and MeshLab all read.
  if (coordinates) out.Text("property float s\nproperty float t\n");
  out.Text("element face ");
  out.Unsigned(faceCount);
  out.Text("\nproperty list uchar int vertex_index\nend_header\n");

  for (const WrittenObject* object : order) {
    const NodeGeometry& g = object->geometry;
    for (int v = 0; v < g.numVerts; ++v) {
      const cpoint3 p = Placed(g.Vert(v), yUp);
      out.F32(p.x);
      out.F32(p.y);
      out.F32(p.z);
      if (normals) {
        const cpoint3 n = g.HasNormals() ? Placed(g.Normal(v), yUp) : cpoint3();
        out.F32(n.x);
        out.F32(n.y);
        out.F32(n.z);
      }
      if (coordinates) {
        const cpoint3 t = g.textured ? g.TVert(v) : cpoint3();
        out.F32(t.x);
        out.F32(t.y);
      }
    }
  }
  std::uint32_t base = 0;
  for (const WrittenObject* object : order) {
    const NodeGeometry& g = object->geometry;
    for (int f = 0; f < g.numFaces; ++f) {
      unsigned corners[3];
      FileCorners(g.Face(f), corners);
      out.U8(3);
      for (unsigned corner : corners) out.U32(base + corner);
    }
    base += static_cast<std::uint32_t>(g.numVerts);
  }
}

// Scaled to unit length in single precision, as assimp's NormalizeSafe does;
// a zero vector stays zero.
cpoint3 UnitOrZero(cpoint3 v) {
  const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  if (!(length > 0.0f)) return v;
  const float inverse = 1.0f / length;
  return {v.x * inverse, v.y * inverse, v.z * inverse};
}

// A facet's normal: its corners' vertex normals summed, or where the object
// has none, the normal of its counter-clockwise winding.
cpoint3 FacetNormal(const NodeGeometry& g, const unsigned (&corners)[3], bool yUp) {
  cpoint3 sum(0.0f, 0.0f, 0.0f);
  if (g.HasNormals()) {
    for (unsigned corner : corners) sum = sum + Placed(g.Normal(static_cast<int>(corner)), yUp);
    return UnitOrZero(sum);
  }
  const cpoint3 a = Placed(g.Vert(static_cast<int>(corners[0])), yUp);
  const cpoint3 b = Placed(g.Vert(static_cast<int>(corners[1])), yUp);
  const cpoint3 c = Placed(g.Vert(static_cast<int>(corners[2])), yUp);
  return UnitOrZero(CrossProd(b - a, c - a));
}

void WriteStl(FileOut& out, const std::string& path, const WrittenScene& scene, bool yUp) {
  const std::vector<const WrittenObject*> order = MergeOrder(scene);
  size_t faces = 0;
  for (const WrittenObject* object : order) faces += static_cast<size_t>(object->geometry.numFaces);
  const std::uint32_t faceCount = Count32(faces, path, "faces");

  // A binary STL's 80-byte header must not begin with "solid", which marks
  // the text form.
  char header[80] = "tarnwick binary STL";
  for (char c : header) out.Char(c);
  out.U32(faceCount);
  for (const WrittenObject* object : order) {
    const NodeGeometry& g = object->geometry;
    for (int f = 0; f < g.numFaces; ++f) {
      unsigned corners[3];
      FileCorners(g.Face(f), corners);
      const cpoint3 n = FacetNormal(g, corners, yUp);
      out.F32(n.x);
      out.F32(n.y);
      out.F32(n.z);
      for (unsigned corner : corners) {
        const cpoint3 p = Placed(g.Vert(static_cast<int>(corner)), yUp);
        out.F32(p.x);
        out.F32(p.y);
        out.F32(p.z);
      }
      out.U16(0);  // no attributes
    }
  }
}

}  // namespace

void WritePlainFile(const std::string& path, PlainFormat format, bool yUp,
                    const WrittenScene& scene, const std::vector<std::string>& inputs) {
  StagedFiles staged;  // removes what a failure leaves
  if (format == PlainFormat::kObj) {
    const fs::path library = fs::path(path).replace_extension(".mtl");
    if (const std::string* input = InputAt(library.string(), inputs)) {
      throw OverInput(library.string(), *input);
    }
    FileOut obj(staged, path);
    WriteObj(obj, library.filename().string(), scene, yUp);
    obj.Close();
    FileOut mtl(staged, library.string());
    WriteMaterialLibrary(mtl, scene);
    mtl.Close();
  } else {
    FileOut out(staged, path);
    if (format == PlainFormat::kPly) {
      WritePly(out, path, scene, yUp);
    } else {
      WriteStl(out, path, scene, yUp);
    }
    out.Close();
  }
  // The main file last: a reader never finds an .obj whose .mtl is not there yet.
  staged.Commit(path);
}

}  // namespace tarnwick
