// libFuzzer target: the exporter on scenes decoded from the input. Vertex
// coordinates include values that are not numbers, infinities and 1e38;
// faces repeat, collapse to lines or points, and may name vertices that do
// not exist, which the host refuses as it would from any plugin. The export
// must always write a well-formed file (or an empty one) and close its window.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "fuzz_host.h"
#include "progress.h"

namespace {

struct Bytes {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  bool more() const { return at < size; }
  uint8_t next() { return at < size ? data[at++] : 0; }
};

float Coordinate(Bytes& in) {
  const float specials[8] = {std::numeric_limits<float>::quiet_NaN(),
                             std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(),
                             1e38f,
                             -1e38f,
                             -0.0f,
                             1e-38f,
                             3.0e38f};
  uint16_t v = uint16_t(in.next() << 8 | in.next());
  if ((v & 0xFF00) == 0xFF00) return specials[v & 7];
  // Mostly a coarse grid, so that faces share planes and corners.
  return float(int16_t(v)) / 8.0f;
}

template <class Object>
void Fill(Object* o, Bytes& in) {
  int verts = 3 + in.next() % 30;
  for (int v = 0; v < verts; ++v) {
    float x = Coordinate(in), y = Coordinate(in), z = Coordinate(in);
    o->AddVert(cpoint3(x, y, z));
  }
  int faces = in.next() % 48;
  for (int f = 0; f < faces; ++f) {
    cface face{};
    // Indices beyond the vertices now and then: the host refuses the face.
    for (int k = 0; k < 3; ++k) face.v[k] = face.tv[k] = in.next() % (verts + 2);
    o->AddFace(face);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Bytes in{data, size};
  fuzz::Host((in.next() & 1) != 0);
  core::SetAssertPrinting(false);

  while (in.more() && Interface::NumNodes() < 8) {
    uint8_t kind = in.next();
    cnode* node;
    if (kind & 1) {
      cskin* skin = core::CreateNewSkin();
      Fill(skin, in);
      node = skin;
    } else {
      cmesh* mesh = CreateNewMesh();
      Fill(mesh, in);
      for (int v = 0; v < mesh->numVerts; v += 2) mesh->SetTVert(v, cpoint3(Coordinate(in), 0, 0));
      node = mesh;
    }
    if (kind & 2) node->SetTextureText("models/textures/fuzz/skin");
    if (kind & 4) node->SetNodeName(std::string(300 + kind, 'n').c_str());
    Interface::AddToScene(node, 0);
  }

  const std::string path = fuzz::Scratch() + "out.map";
  if (mapexp.Export(path.c_str()) != 1) std::abort();
  if (ExportProgressWindow != nullptr || !win32::OpenWindows().empty()) std::abort();

  // Empty, or the world entity with CR LF lines from first to last.
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) std::abort();
  char head[4] = {};
  size_t got = std::fread(head, 1, 3, f);
  std::fseek(f, -3, SEEK_END);
  char tail[4] = {};
  size_t tailGot = got > 0 ? std::fread(tail, 1, 3, f) : 0;
  std::fclose(f);
  if (got != 0 && (std::memcmp(head, "{\r\n", 3) != 0 || tailGot != 3 ||
                   std::memcmp(tail, "}\r\n", 3) != 0))
    std::abort();
  fuzz::Clean();
  return 0;
}
