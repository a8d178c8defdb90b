// .map text for tests.
#include "map_text.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>

namespace {

std::string Point(float x, float y, float z) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "( %g %g %g )", double(x), double(y), double(z));
  return buf;
}

}  // namespace

std::string BoxPlaneLines(float lo, float hi, const std::string& texture,
                          const std::string& projection) {
  const std::string tail = " " + texture + " " + projection + " 0 0 0\n";
  // For outward normal n, P1 = q + a, P2 = q, P3 = q + b with a x b along n.
  std::string s;
  s += Point(hi, 1, 0) + " " + Point(hi, 0, 0) + " " + Point(hi, 0, 1) + tail;  // +x: y x z
  s += Point(lo, 0, 1) + " " + Point(lo, 0, 0) + " " + Point(lo, 1, 0) + tail;  // -x: z x y
  s += Point(0, hi, 1) + " " + Point(0, hi, 0) + " " + Point(1, hi, 0) + tail;  // +y: z x x
  s += Point(1, lo, 0) + " " + Point(0, lo, 0) + " " + Point(0, lo, 1) + tail;  // -y: x x z
  s += Point(1, 0, hi) + " " + Point(0, 0, hi) + " " + Point(0, 1, hi) + tail;  // +z: x x y
  s += Point(0, 1, lo) + " " + Point(0, 0, lo) + " " + Point(1, 0, lo) + tail;  // -z: y x x
  return s;
}

std::string BoxBrush(int number, float lo, float hi, const std::string& texture) {
  return "// brush " + std::to_string(number) + "\n{\n" + BoxPlaneLines(lo, hi, texture) + "}\n";
}

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

int WorldBrushes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string line;
  int brushes = 0;
  while (std::getline(in, line) && brushes <= 5000) {
    std::string head = line.substr(0, 8);
    for (char& c : head) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (head == "// brush") ++brushes;
    if (brushes > 0 && line.find("entity") != std::string::npos) break;
  }
  return std::min(brushes, 5001);
}
