// The host's scene as the renderer's; see scene_picture.h.
#include "scene_picture.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>

namespace tarnwick::picture {

namespace {

std::string Lower(std::string_view text) {
  std::string out(text);
  // The cast to unsigned char matters: tolower is undefined for a negative char other than EOF,
  // which bytes above 127 are where char is signed.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The tool textures that shape play but are never drawn as walls.
constexpr std::string_view kToolWords[] = {"clip",   "trigger", "hint",       "skip",
                                           "origin", "nodraw",  "areaportal", "clusterportal"};

// Appends to the caller's HostPicture node by node. It holds references to the roles and the
// picture, so both must outlive it, and its two maps let nodes share materials and image copies.
class Builder {
 public:
  Builder(const std::map<const cnode*, NodeRole>& roles, HostPicture& out)
      : roles_(roles), out_(out) {}

  template <class Object>
  void Add(Object* object) {
    const auto role = roles_.find(object);
    const NodeRole none;
    const NodeRole& r = role != roles_.end() ? role->second : none;
    // An index rather than a pointer, since push_back below may move the vector's storage.
    const size_t first = out_.scene.triangles.size();
    for (int f = 0; f < object->numFaces; ++f) {
      const cface face = object->GetFace(f);
      render::Triangle t;
      bool valid = true;
      for (size_t k = 0; k < 3; ++k) {
        const int v = face.v[k];
        // One bad corner index drops the whole face; the object's other faces are still added.
        if (v < 0 || v >= object->numVerts) {
          valid = false;
          break;
        }
        const cpoint3 p = object->GetVertPoint(v);
        t.p[k] = {p.x, p.y, p.z};
      }
      if (!valid) continue;
      cmaterial* material = nullptr;
      // Settled at compile time: an object type without GetTVert skips the texture coordinates and
      // slots and takes its node's material below.
      if constexpr (requires { object->GetTVert(0); }) {
        cmesh* mesh = object;
        material = mesh->GetMaterialSlot(face.material);
        for (size_t k = 0; k < 3; ++k) {
          const int tv = face.tv[k];
          if (tv >= 0 && tv < mesh->numVerts) {
            const cpoint3 uv = mesh->GetTVert(tv);
            t.uv[k] = {uv.x, uv.y};
          }
        }
      }
      if (material == nullptr) material = object->GetMaterial();
      t.material = MaterialOf(material, r.classname);
      out_.scene.triangles.push_back(t);
    }
    // Valid only while nothing more is appended to the triangles; both branches below keep to
    // that.
    const std::span<const render::Triangle> added(out_.scene.triangles.data() + first,
                                                  out_.scene.triangles.size() - first);
    if (r.patch) {
      SmoothNormals(added);
    } else {
      // A brush's outline shows where one brush ends and the next begins.
      const std::vector<render::Segment> edges = render::FeatureEdges(added);
      out_.scene.edges.insert(out_.scene.edges.end(), edges.begin(), edges.end());
    }
  }

 private:
  // Each corner's normal the mean of its faces' at that place: a patch is
  // one curved surface cut into flat triangles.
  void SmoothNormals(std::span<const render::Triangle> added) {
    // Keyed by exact coordinates, so corners share a normal only where their floats compare equal;
    // the slightest gap leaves a crease.
    std::map<std::array<float, 3>, std::array<double, 3>> sums;
    std::vector<std::array<double, 3>> faceNormals;
    for (const render::Triangle& t : added) {
      // The cross product of these two sides is twice the face's area long: legs of 2 and 4 at a
      // right angle give 8, legs of 1 and 1 give 1.
      const std::array<double, 3> a{t.p[1][0] - t.p[0][0], t.p[1][1] - t.p[0][1],
                                    t.p[1][2] - t.p[0][2]};
      const std::array<double, 3> b{t.p[2][0] - t.p[0][0], t.p[2][1] - t.p[0][1],
                                    t.p[2][2] - t.p[0][2]};
      // Weighted by area, so that slivers at a patch's seams count little.
      const std::array<double, 3> n{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
                                    a[0] * b[1] - a[1] * b[0]};
      faceNormals.push_back(n);
      for (const auto& p : t.p) {
        std::array<double, 3>& s = sums[p];
        for (size_t i = 0; i < 3; ++i) s[i] += n[i];
      }
    }
    // The span is read-only, so the normals are written through the vector that it views. The
    // added triangles are its tail: 4 added out of 10 start at index 6.
    const size_t first = out_.scene.triangles.size() - added.size();
    for (size_t i = 0; i < added.size(); ++i) {
      render::Triangle& t = out_.scene.triangles[first + i];
      t.smooth = true;
      for (size_t k = 0; k < 3; ++k) {
        // Read only after the loop above has summed every face. The sum stays unnormalised because
        // the renderer normalises it; where faces cancel to zero, the renderer falls back to the
        // face's own normal.
        const std::array<double, 3>& s = sums[t.p[k]];
        t.normal[k] = {static_cast<float>(s[0]), static_cast<float>(s[1]),
                       static_cast<float>(s[2])};
      }
    }
  }

  // The class is part of the key because it can decide see-through: one material on a trigger and
  // on a wall needs two entries. A null material is a valid key too, with an empty name.
  int MaterialOf(cmaterial* material, const std::string& classname) {
    const auto key = std::make_pair(material, classname);
    const auto known = materials_.find(key);
    if (known != materials_.end()) return known->second;
    render::Material m;
    std::string name = material != nullptr ? material->GetName() : "";
    m.colour = ColourOfName(name);
    m.seeThrough = SeeThrough(classname, name);
    if (material != nullptr && material->NumImages() > 0 && material->IsValidImage(0)) {
      m.texture = ImageOf(material->GetImage(0));
    }
    // Taken before the push, so it is the new entry's own position, which Triangle::material
    // refers to.
    const int index = static_cast<int>(out_.scene.materials.size());
    out_.scene.materials.push_back(m);
    materials_.emplace(key, index);
    return index;
  }

  // Gives a copy owned by the picture, one per full path, or null when there are no pixels to
  // copy; the material then shows its colour.
  const render::Image* ImageOf(cimage* image) {
    if (image == nullptr || image->Pixels() == nullptr || image->Width() <= 0 ||
        image->Height() <= 0) {
      return nullptr;
    }
    const std::string path = image->FullPath();
    const auto known = images_.find(path);
    if (known != images_.end()) return known->second;
    auto copy = std::make_unique<render::Image>();
    copy->width = image->Width();
    copy->height = image->Height();
    // Widened before multiplying, so that a large image does not overflow int; four bytes a pixel.
    const size_t bytes = static_cast<size_t>(copy->width) * static_cast<size_t>(copy->height) * 4;
    copy->rgba.assign(image->Pixels(), image->Pixels() + bytes);
    // Moving the unique_ptr leaves the image where it is on the heap, so this pointer survives
    // growth of the vector and the return of the picture. It lasts as long as HostPicture::images
    // keeps the image.
    const render::Image* kept = copy.get();
    out_.images.push_back(std::move(copy));
    images_.emplace(path, kept);
    return kept;
  }

  const std::map<const cnode*, NodeRole>& roles_;
  HostPicture& out_;
  std::map<std::pair<cmaterial*, std::string>, int> materials_;
  std::map<std::string, const render::Image*> images_;
};

}  // namespace

// Either test suffices, whatever the case of the letters. "textures/common/weapclip" splits into
// "textures/common" and "weapclip", which contains "clip", so it is see-through;
// "textures/common/caulk" contains none of the words and stays solid.
bool SeeThrough(std::string_view classname, std::string_view material) {
  const std::string c = Lower(classname);
  if (c.rfind("trigger", 0) == 0) return true;
  // Tool textures live under common/ (and some games' tools/).
  const std::string m = Lower(material);
  const size_t slash = m.rfind('/');
  // A name without a folder is never taken for a tool texture, even if it contains one of the
  // words.
  if (slash == std::string::npos) return false;
  const std::string_view folder = std::string_view(m).substr(0, slash);
  const auto endsWith = [&folder](std::string_view tail) {
    return folder.size() >= tail.size() && folder.substr(folder.size() - tail.size()) == tail;
  };
  if (!endsWith("common") && !endsWith("tools")) return false;
  const std::string_view leaf = std::string_view(m).substr(slash + 1);
  return std::any_of(std::begin(kToolWords), std::end(kToolWords),
                     [&](std::string_view w) { return leaf.find(w) != std::string_view::npos; });
}

std::array<float, 3> ColourOfName(std::string_view name) {
  // FNV-1a: the same colour for a name on every machine.
  std::uint32_t h = 2166136261u;
  for (const char c : name) {
    // Through unsigned char, so that a byte above 127 hashes alike whether char is signed or not.
    h ^= static_cast<unsigned char>(c);
    h *= 16777619u;
  }
  const auto channel = [&](int shift) {
    // Maps a byte to 0.45 to 0.9: 0 gives 0.45, 51 gives 0.54 and 255 gives 0.9, so no channel
    // goes dark.
    return 0.45f + 0.45f * static_cast<float>((h >> shift) & 0xFF) / 255.0f;
  };
  return {channel(0), channel(8), channel(16)};
}

HostPicture PictureOfHostScene(const std::map<const cnode*, NodeRole>& roles,
                               std::span<const PointMarker> points) {
  HostPicture out;
  Builder builder(roles, out);
  for (int i = 0; i < Interface::NumNodes(); ++i) {
    cnode* node = Interface::GetNodeAt(i);
    // The node's type has to be checked before the cast, as static_cast verifies nothing; nodes of
    // other types are skipped.
    if (node->GetNodeType() == NodeTypeMesh) {
      builder.Add(static_cast<cmesh*>(node));
    } else if (node->GetNodeType() == NodeTypeSkin) {
      builder.Add(static_cast<cskin*>(node));
    }
  }
  for (const PointMarker& p : points) {
    render::Marker m;
    m.at = {static_cast<float>(p.origin[0]), static_cast<float>(p.origin[1]),
            static_cast<float>(p.origin[2])};
    // Lights warm, spawn points green, the rest orange.
    const std::string c = Lower(p.classname);
    // Tested before the spawn words, so a class that starts with "light" keeps the light colour
    // whatever follows.
    if (c.rfind("light", 0) == 0) {
      m.colour = {1.0f, 0.9f, 0.3f};
    } else if (c.find("player") != std::string::npos || c.find("spawn") != std::string::npos) {
      m.colour = {0.3f, 1.0f, 0.4f};
    }
    out.scene.markers.push_back(m);
  }
  return out;
}

}  // namespace tarnwick::picture
