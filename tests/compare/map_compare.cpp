// Reading two maps for comparison and comparing them; see map_compare.h. The
// blocks are found by mapprep's outline and model; a brush block's faces are
// read token by token as the compiler reads them, and their planes, corners
// and texels come from the compiler's rules (map.c's plane from points and
// texture axes, brush_primit.c's axis base), written here afresh in double.
#include "map_compare.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>

#include "map_prep.h"

namespace tarnwick::testing {

namespace {

// What counts as the same, as the round-trip tests require it.
constexpr double kNormalTolerance = 1e-4;  // per component of a unit normal
constexpr double kOffsetTolerance = 0.02;  // units, a plane's offset
// Measured in texels per coordinate, after CompareFaces has taken out the whole-tile shift; an
// error of exactly this much still passes.
constexpr double kTexelTolerance = 0.01;
constexpr double kPatchPointTolerance = 0.01;
constexpr double kPatchTexTolerance = 1e-4;  // s, t of a patch, in texture widths
constexpr double kOriginTolerance = 0.01;
constexpr double kAngleTolerance = 0.01;  // degrees

// Two faces of one brush on one plane: the compiler's own plane epsilons
// (FindFloatPlane), under which it keeps the first and drops the second.
constexpr double kSamePlaneNormal = 1e-5;
// Both limits are tighter than the ones PlanesMatch uses, so two faces of one brush can stay apart
// here and still both match one plane of the other brush. That is why FacePairs keeps track of the
// faces it has used.
constexpr double kSamePlaneOffset = 0.01;

// The square each face's polygon is cut from reaches past any map's edge.
constexpr double kHalfSquare = 1048576;
// A corner this close to a cutting plane lies on it; corners this close
// together are one; a polygon of less area than this has vanished.
constexpr double kOnPlane = 1e-6;
constexpr double kWeld = 1e-6;
constexpr double kVanishedArea = 1e-6;

// The texture axes' pick (q3map2's TextureAxisFromPlane) wants a normal this
// much nearer an axis than the one before it.
constexpr double kAxisPickEpsilon = 1e-4;
// ComputeAxisBase cleans normal components this small to zero.
constexpr double kAxisBaseClean = 1e-6;

// A plane moved by kOffsetTolerance moves the corners on it by about as
// much, further only at very sharp edges: brushes whose bounds differ by
// more than this are not compared plane by plane.
constexpr double kBoundsSlack = 1.0;
// A brush that did not come back is told with the back brush nearest it
// within this.
constexpr double kNearSlack = 64.0;

// Stands in for a width or height that SizeOf gets as zero or less, and is the answer
// DefaultTextureSizes gives for every name.
constexpr int kDefaultTextureSize = 64;

double Dot(const Vec3& a, const Vec3& b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
// The order of the operands sets the sign: PlaneFromPoints relies on it for the side a normal
// points to, and BaseSquare for the way its corners run.
Vec3 Cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
Vec3 Sub(const Vec3& a, const Vec3& b) {
  return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
Vec3 Add(const Vec3& a, const Vec3& b) {
  return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}
Vec3 Scale(const Vec3& a, double s) {
  return {a[0] * s, a[1] * s, a[2] * s};
}
double Length(const Vec3& a) {
  return std::sqrt(Dot(a, a));
}

// The largest difference on one axis, not a distance: two normals that are off by the tolerance in
// all three components still count as equal.
double MaxComponentDifference(const Vec3& a, const Vec3& b) {
  return std::max({std::fabs(a[0] - b[0]), std::fabs(a[1] - b[1]), std::fabs(a[2] - b[2])});
}

// Both limits are inclusive, and the sign of the normal counts. The plane z = 64 facing up and the
// same plane facing down are different here; ShapeBrush turns one over with Flipped to find such
// pairs.
bool SamePlane(const Plane& a, const Plane& b, double normalTolerance, double offsetTolerance) {
  return MaxComponentDifference(a.normal, b.normal) <= normalTolerance &&
         std::fabs(a.offset - b.offset) <= offsetTolerance;
}

bool PlanesMatch(const Plane& a, const Plane& b) {
  return SamePlane(a, b, kNormalTolerance, kOffsetTolerance);
}

// Normal and offset must be negated together, so that the same points still satisfy the plane: (0
// 0 1) 64 becomes (0 0 -1) -64, which is still z = 64.
Plane Flipped(const Plane& p) {
  return {Scale(p.normal, -1), -p.offset};
}

// ---- Geometry ---------------------------------------------------------------

std::vector<Vec3> BaseSquare(const Plane& plane) {
  // A large square on the plane, which ClipInside then cuts down to the face. The normal has to be
  // of unit length, as PlaneFromPoints makes it, for the centre and the two side vectors to come
  // out right.
  const Vec3& n = plane.normal;
  int major = 0;
  for (int k = 1; k < 3; ++k) {
    if (std::fabs(n[static_cast<size_t>(k)]) > std::fabs(n[static_cast<size_t>(major)])) major = k;
  }
  // Starts from an axis other than the one the normal leans on most. What is left of it after the
  // part along the normal is taken away is then at least about 0.7 long, so the division by its
  // length below cannot meet zero.
  Vec3 up = major == 2 ? Vec3{1, 0, 0} : Vec3{0, 0, 1};
  up = Sub(up, Scale(n, Dot(up, n)));
  up = Scale(up, 1 / Length(up));
  const Vec3 right = Cross(up, n);
  // With a unit normal this is the point of the plane nearest the origin, since its dot product
  // with the normal is the offset.
  const Vec3 center = Scale(n, plane.offset);
  const Vec3 r = Scale(right, kHalfSquare);
  const Vec3 u = Scale(up, kHalfSquare);
  // The corners run clockwise seen from the side the normal points to. For normal (0 0 1), up is
  // +x and right is -y, which gives (+ +), (+ -), (- -), (- +) in x and y.
  return {Add(Sub(center, r), u), Add(Add(center, r), u), Sub(Add(center, r), u),
          Sub(Sub(center, r), u)};
}

// The part of a convex polygon inside the plane (on it counts as inside).
std::vector<Vec3> ClipInside(const std::vector<Vec3>& polygon, const Plane& plane) {
  // Normals point out of the brush, so the front is the part to cut away. A corner within kOnPlane
  // of the plane is neither front nor back, which keeps rounding from making tiny new edges there.
  enum Side { kBack, kOn, kFront };
  const size_t count = polygon.size();
  std::vector<double> distance(count);
  std::vector<Side> side(count);
  bool anyFront = false, anyInside = false;
  for (size_t i = 0; i < count; ++i) {
    distance[i] = Dot(plane.normal, polygon[i]) - plane.offset;
    side[i] = distance[i] > kOnPlane ? kFront : distance[i] < -kOnPlane ? kBack : kOn;
    anyFront = anyFront || side[i] == kFront;
    anyInside = anyInside || side[i] != kFront;
  }
  // Also taken by a polygon that lies wholly on the plane or is empty: nothing is in front, so it
  // comes back unchanged.
  if (!anyFront) return polygon;
  // A polygon that only touches the plane from the front gets past this test and comes out as one
  // or two corners; FacePolygon discards such a remainder.
  if (!anyInside) return {};
  std::vector<Vec3> out;
  for (size_t i = 0; i < count; ++i) {
    const size_t next = (i + 1) % count;
    if (side[i] != kFront) out.push_back(polygon[i]);
    // A new corner is needed just where an edge runs from strictly front to strictly back or the
    // other way. An end lying on the plane is kept as a corner itself, so adding a crossing there
    // would double it.
    if (side[i] == kOn || side[next] == kOn || side[i] == side[next]) continue;
    // The two distances have opposite signs here, so the divisor is not zero. With distances 3 and
    // -1 the crossing lies at 3 / 4 of the way to the next corner.
    const double t = distance[i] / (distance[i] - distance[next]);
    Vec3 mid = Add(polygon[i], Scale(Sub(polygon[next], polygon[i]), t));
    // On an axial plane the crossing's coordinate is the plane's own.
    for (size_t k = 0; k < 3; ++k) {
      if (plane.normal[k] == 1) mid[k] = plane.offset;
      // A normal of -1 holds the coordinate negated: x = 64 facing down the axis has offset -64,
      // so the sign is turned back.
      if (plane.normal[k] == -1) mid[k] = -plane.offset;
    }
    out.push_back(mid);
  }
  return out;
}

// Sums the cross products of a fan of triangles from the first corner and takes half the length of
// the sum. Fewer than three corners make no triangle and give 0.
double PolygonArea(const std::vector<Vec3>& polygon) {
  Vec3 sum{0, 0, 0};
  for (size_t i = 1; i + 1 < polygon.size(); ++i) {
    sum = Add(sum, Cross(Sub(polygon[i], polygon[0]), Sub(polygon[i + 1], polygon[0])));
  }
  return Length(sum) / 2;
}

// Each corner is measured against the last one kept, not against its direct neighbour. The polygon
// is closed, so the loop at the end also drops last corners that meet the first.
std::vector<Vec3> Welded(const std::vector<Vec3>& polygon) {
  std::vector<Vec3> out;
  for (const Vec3& p : polygon) {
    if (out.empty() || Length(Sub(p, out.back())) > kWeld) out.push_back(p);
  }
  while (out.size() > 1 && Length(Sub(out.front(), out.back())) <= kWeld) out.pop_back();
  return out;
}

// The texture axes the standard projection picks for a normal (u, v).
std::array<Vec3, 2> TextureAxes(const Vec3& normal) {
  // Each entry: the axis's normal, then u, then v.
  static constexpr std::array<std::array<Vec3, 3>, 6> kAxes = {{
      {{{0, 0, 1}, {1, 0, 0}, {0, -1, 0}}},
      {{{0, 0, -1}, {1, 0, 0}, {0, -1, 0}}},
      {{{1, 0, 0}, {0, 1, 0}, {0, 0, -1}}},
      {{{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}},
      {{{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}},
      {{{0, -1, 0}, {1, 0, 0}, {0, 0, -1}}},
  }};
  // Starting from 0 is enough for a unit normal: its largest component is at least about 0.577, so
  // one of the six rows beats it by more than the margin.
  double best = 0;
  size_t pick = 0;
  for (size_t i = 0; i < kAxes.size(); ++i) {
    const double d = Dot(normal, kAxes[i][0]);
    // The margin gives ties to the earlier row. A normal halfway between +x and +z scores about
    // 0.7071 on both, and the +z row, which comes first, keeps the pick despite rounding.
    if (d > best + kAxisPickEpsilon) {
      best = d;
      pick = i;
    }
  }
  return {kAxes[pick][1], kAxes[pick][2]};
}

// Expects an axis with a single non-zero component, as in the table of TextureAxes; when the first
// two are zero it answers 2 without looking at the third.
size_t NonZeroComponent(const Vec3& axis) {
  return axis[0] != 0 ? 0 : axis[1] != 0 ? 1 : 2;
}

// ---- Reading ----------------------------------------------------------------

struct Token {
  // A view into the map's lines, without the quotes of a quoted string, so the text behind the
  // lines must outlive the tokens.
  std::string_view text;
  size_t line = 0;  // index into the lines
};

// The tokens of lines [from, to) as the compiler's script reader splits
// them: by blanks, a quoted string whole, "//" to the line's end skipped.
std::vector<Token> Tokens(const std::vector<std::string_view>& lines, size_t from, size_t to) {
  std::vector<Token> tokens;
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  for (size_t i = from; i < to && i < lines.size(); ++i) {
    const std::string_view l = lines[i];
    size_t at = 0;
    while (at < l.size()) {
      if (blank(l[at])) {
        ++at;
        continue;
      }
      // Tested only where a token would begin, so a \"//\" in the middle of a word stays part of
      // that word.
      if (l.substr(at).starts_with("//")) break;
      if (l[at] == '"') {
        // A string without its closing quote runs to the end of its line and not into the next
        // one; at then ends up past the line's length, which stops the loop.
        const size_t close = l.find('"', at + 1);
        const size_t end = close == std::string_view::npos ? l.size() : close;
        tokens.push_back({l.substr(at + 1, end - at - 1), i});
        at = end + 1;
        continue;
      }
      // A plain token ends at a blank and nowhere else. Brackets are not split off: \"( 0\" is two
      // tokens, but \"(0\" is one and will not be read as an opening bracket.
      const size_t start = at;
      while (at < l.size() && !blank(l[at])) ++at;
      tokens.push_back({l.substr(start, at - start), i});
    }
  }
  return tokens;
}

// The whole token has to be a finite number: \"64x\" fails because characters are left over, and
// \"inf\" and \"nan\" fail although from_chars reads them. The output may have been written even
// when the answer is false.
bool Number(std::string_view text, double& out) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  return error == std::errc() && end == text.data() + text.size() && std::isfinite(out);
}

std::string LineText(size_t index) {
  return "line " + std::to_string(index + 1);
}

// Reads one face from tokens[at]; moves at past it.
class FaceReader {
 public:
  // The position is held by reference, so each token read moves the caller's own index. After a
  // failed Read it stands wherever reading stopped, and the caller has to put it right.
  FaceReader(const std::vector<Token>& tokens, size_t& at) : tokens_(tokens), at_(at) {}

  // Needs at to be on an existing token, as the first line reads it unchecked; ReadBrush calls
  // this with at on the \"(\" that opens a face.
  bool Read(bool primitive, Face& face) {
    face.line = tokens_[at_].line + 1;
    face.brushPrimitive = primitive;
    for (Vec3& p : face.points) {
      if (!Numbers(3, p.data())) return false;
    }
    if (primitive) {
      // Word takes the outer pair of brackets and Numbers the inner pair of each row, so the
      // matrix is read as ( ( a b c ) ( d e f ) ).
      if (!Word("(") || !Numbers(3, face.matrix[0].data()) || !Numbers(3, face.matrix[1].data()) ||
          !Word(")")) {
        return false;
      }
    }
    // A bracket or brace here means the texture name is missing. Taking it as the name would
    // swallow the start of the next face or the end of the block.
    if (at_ >= tokens_.size() || tokens_[at_].text == "(" || tokens_[at_].text == "}") return false;
    face.texture = std::string(tokens_[at_++].text);
    if (!primitive) {
      StandardProjection& s = face.standard;
      // The order of these pointers is the order of the numbers in the file: both offsets, the
      // rotation, then both scales.
      double* const fields[] = {&s.offsetS, &s.offsetT, &s.rotation, &s.scaleS, &s.scaleT};
      for (double* field : fields) {
        if (at_ >= tokens_.size() || !Number(tokens_[at_].text, *field)) return false;
        ++at_;
      }
    }
    // The flags that may follow on the line do not place the texture.
    const size_t line = tokens_[at_ - 1].line;
    // Skips to the end of the line of the last token read, but stops at \"(\" or \"}\", so that a
    // second face or the closing brace on the same line is still seen.
    while (at_ < tokens_.size() && tokens_[at_].line == line && tokens_[at_].text != "(" &&
           tokens_[at_].text != "}") {
      ++at_;
    }
    return true;
  }

 private:
  bool Word(std::string_view word) {
    if (at_ >= tokens_.size() || tokens_[at_].text != word) return false;
    ++at_;
    return true;
  }
  // Reads a bracketed group of exactly count numbers; one too few or one too many fails at a
  // bracket. Numbers read before the failure stay in out.
  bool Numbers(int count, double* out) {
    if (!Word("(")) return false;
    for (int k = 0; k < count; ++k) {
      if (at_ >= tokens_.size() || !Number(tokens_[at_].text, out[k])) return false;
      ++at_;
    }
    return Word(")");
  }

  const std::vector<Token>& tokens_;
  size_t& at_;
};

// Works in two passes because each polygon is cut by all the other planes: first every plane is
// found and repeated ones are dropped, then the polygons and bounds are made.
void ShapeBrush(Brush& brush) {
  std::vector<std::optional<Plane>> planes(brush.faces.size());
  bool backToBack = false;
  for (size_t i = 0; i < brush.faces.size(); ++i) {
    // Three points on one line give no plane. Such a face stays in the list with an empty polygon,
    // so indices into planes and faces keep naming the same face.
    planes[i] = PlaneFromPoints(brush.faces[i].points);
    if (planes[i]) brush.faces[i].plane = *planes[i];
  }
  for (size_t i = 0; i < planes.size(); ++i) {
    for (size_t j = 0; j < i && planes[i]; ++j) {
      if (!planes[j]) continue;
      if (SamePlane(*planes[i], *planes[j], kSamePlaneNormal, kSamePlaneOffset)) {
        // Drops the later of two equal planes. The emptied entry also ends the inner loop through
        // its condition, before the plane is read again.
        planes[i].reset();
      } else if (SamePlane(*planes[i], Flipped(*planes[j]), kSamePlaneNormal, kSamePlaneOffset)) {
        // Two planes back to back leave no volume between them, so the second pass gives no face
        // of the brush a polygon and FaceCount is 0.
        backToBack = true;
      }
    }
  }
  bool first = true;
  for (size_t i = 0; i < brush.faces.size(); ++i) {
    Face& face = brush.faces[i];
    if (backToBack || !planes[i]) continue;
    face.polygon = FacePolygon(planes, i);
    for (const Vec3& p : face.polygon) {
      for (size_t k = 0; k < 3; ++k) {
        // The first corner sets the bounds outright instead of being compared with what they held
        // before; without it, a brush far from the origin could have its bounds stretched to their
        // starting values.
        brush.min[k] = first ? p[k] : std::min(brush.min[k], p[k]);
        brush.max[k] = first ? p[k] : std::max(brush.max[k], p[k]);
      }
      first = false;
    }
  }
}

// The block's marker line where it has one, else the line of its opening brace, turned from an
// index counted from 0 into a line number counted from 1.
size_t BlockLine(const mapprep::BrushBlock& block) {
  return (block.marker != mapprep::kNoLine ? block.marker : block.open) + 1;
}

Brush ReadBrush(const std::vector<std::string_view>& lines, const mapprep::BrushBlock& block,
                size_t entity, std::vector<std::string>& problems) {
  Brush brush;
  brush.line = BlockLine(block);
  brush.entity = entity;
  // Takes the lines strictly between the two braces; anything written on the brace lines
  // themselves is not read.
  const std::vector<Token> tokens = Tokens(lines, block.open + 1, block.close);
  size_t at = 0;
  bool primitive = false;
  if (!tokens.empty() && tokens[0].text == "brushDef") {
    primitive = true;
    at = 1;
    if (at >= tokens.size() || tokens[at].text != "{") {
      problems.push_back(LineText(tokens[0].line) + ": brushDef without its \"{\"");
      // An early return leaves a brush with its line and entity but no faces. It still takes its
      // place in the list, and CompareBrushes passes over it.
      return brush;
    }
    ++at;
  } else if (!tokens.empty() && tokens[0].text != "(") {
    problems.push_back(LineText(tokens[0].line) + ": a brush block of an unknown kind, \"" +
                       std::string(tokens[0].text) + "\"");
    return brush;
  }
  while (at < tokens.size()) {
    const Token& token = tokens[at];
    // In a brushDef this brace closes the inner block and ends the faces. In a plain brush no such
    // brace belongs here, so it falls through and is told as a problem.
    if (token.text == "}" && primitive) break;
    if (token.text != "(") {
      // brushDef may carry keys of its own before its faces.
      if (!primitive) {
        problems.push_back(LineText(token.line) + ": \"" + std::string(token.text) +
                           "\" where a face should begin");
      }
      ++at;
      continue;
    }
    // Kept because Read moves at even when it fails. Starting again from here, the rest of the
    // face's first line is skipped, so that a bad face written on one line is told once and the
    // following faces are still read.
    const size_t start = at;
    Face face;
    FaceReader reader(tokens, at);
    if (reader.Read(primitive, face)) {
      brush.faces.push_back(std::move(face));
      continue;
    }
    problems.push_back(LineText(token.line) + (primitive
                                                   ? ": a face is not ( x y z ) ( x y z ) "
                                                     "( x y z ) ( ( a b c ) ( d e f ) ) texture"
                                                   : ": a face is not ( x y z ) ( x y z ) "
                                                     "( x y z ) texture xoff yoff rot xs ys"));
    // On with the face of the next line.
    at = start + 1;
    while (at < tokens.size() && tokens[at].line == token.line) ++at;
  }
  // Has to wait until all faces are read, since a plane added later would cut the polygons of the
  // faces before it.
  ShapeBrush(brush);
  return brush;
}

// ---- Comparing --------------------------------------------------------------

std::string Num(double v) {
  // Four decimals with the trailing zeros and a bare point taken off: 64 prints as \"64\", 0.5 as
  // \"0.5\", and -0.00001, which rounds to \"-0.0000\", ends as \"0\".
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.4f", v);
  std::string s = buffer;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  if (s == "-0") s = "0";
  return s;
}

std::string Nums(const double* v, size_t count) {
  std::string s = "(";
  for (size_t i = 0; i < count; ++i) s += " " + Num(v[i]);
  return s + " )";
}

std::string PlaneText(const Plane& p) {
  return Nums(p.normal.data(), 3) + " " + Num(p.offset);
}

// Keeps the first kMaxMismatches texts and just counts the rest. The tallies of the comparison are
// raised by the callers, so this limit shortens the list without changing the result of
// AllMatched.
class Report {
 public:
  explicit Report(MapComparison& c) : c_(c) {}
  void Add(std::string text) {
    if (c_.mismatches.size() < kMaxMismatches) {
      c_.mismatches.push_back(std::move(text));
    } else {
      ++c_.mismatchesLeftOut;
    }
  }

 private:
  MapComparison& c_;
};

const std::string& ClassOf(const ParsedMap& map, size_t entity) {
  return map.entities[entity].classname;
}

std::string BrushText(const ParsedMap& map, const Brush& b) {
  return "brush line " + std::to_string(b.line) + " (" + ClassOf(map, b.entity) + ", " +
         std::to_string(b.FaceCount()) + " faces)";
}

// For each face of a with corners, the face of b on its plane; none when
// the brushes' planes differ.
std::optional<std::vector<size_t>> FacePairs(const Brush& a, const Brush& b) {
  // With equal numbers of cornered faces and each face of b used once at most, finding a partner
  // for every face of a also proves that b has no plane left over.
  if (a.FaceCount() != b.FaceCount()) return std::nullopt;
  std::vector<bool> used(b.faces.size(), false);
  // The size of b's list stands for no partner. It stays so for faces of a without corners, which
  // CompareFaces passes over before it uses the index.
  std::vector<size_t> pairs(a.faces.size(), b.faces.size());
  for (size_t i = 0; i < a.faces.size(); ++i) {
    if (a.faces[i].polygon.empty()) continue;
    size_t best = b.faces.size();
    double bestError = std::numeric_limits<double>::infinity();
    for (size_t j = 0; j < b.faces.size(); ++j) {
      if (used[j] || b.faces[j].polygon.empty()) continue;
      if (!PlanesMatch(a.faces[i].plane, b.faces[j].plane)) continue;
      // Several faces of b can lie within the tolerances, so the closest by normal and offset
      // together is taken. The choice is made face by face in a's order and is not taken back.
      const double error =
          MaxComponentDifference(a.faces[i].plane.normal, b.faces[j].plane.normal) +
          std::fabs(a.faces[i].plane.offset - b.faces[j].plane.offset);
      if (error < bestError) {
        bestError = error;
        best = j;
      }
    }
    if (best == b.faces.size()) return std::nullopt;
    used[best] = true;
    pairs[i] = best;
  }
  return pairs;
}

bool BoundsNear(const Brush& a, const Brush& b, double slack) {
  for (size_t k = 0; k < 3; ++k) {
    if (std::fabs(a.min[k] - b.min[k]) > slack || std::fabs(a.max[k] - b.max[k]) > slack) {
      return false;
    }
  }
  return true;
}

// The back brushes with faces, by their bounds' least x, for the brushes
// near a given one.
class BrushIndex {
 public:
  explicit BrushIndex(const std::vector<Brush>& brushes) : brushes_(brushes) {
    for (size_t i = 0; i < brushes.size(); ++i) {
      // Brushes without faces are left out, as ShapeBrush has set no bounds for them to sort or
      // search by.
      if (brushes[i].HasFaces()) order_.push_back(i);
    }
    std::sort(order_.begin(), order_.end(),
              [&](size_t a, size_t b) { return brushes_[a].min[0] < brushes_[b].min[0]; });
  }

  template <typename Visit>
  void Near(const Brush& brush, double slack, Visit&& visit) const {
    // The order by least x narrows the search to a window: for a brush starting at x = 128 and a
    // slack of 1, those starting from 127 to 129 are looked at, and BoundsNear then checks the
    // other sides. Brushes that overlap but start further away are not visited.
    auto it = std::lower_bound(order_.begin(), order_.end(), brush.min[0] - slack,
                               [&](size_t i, double x) { return brushes_[i].min[0] < x; });
    for (; it != order_.end() && brushes_[*it].min[0] <= brush.min[0] + slack; ++it) {
      if (BoundsNear(brush, brushes_[*it], slack)) visit(*it);
    }
  }

 private:
  // Held by reference, as are the indices in order_ by meaning: the list must outlive the index
  // and must not change while it is in use.
  const std::vector<Brush>& brushes_;
  std::vector<size_t> order_;
};

// An empty function is allowed and counts as knowing no size. Width and height are replaced
// separately, so one usable number is kept.
std::pair<int, int> SizeOf(const TextureSizes& sizes, std::string_view texture) {
  std::pair<int, int> size = sizes ? sizes(texture) : std::pair{0, 0};
  if (size.first <= 0) size.first = kDefaultTextureSize;
  if (size.second <= 0) size.second = kDefaultTextureSize;
  return size;
}

// The size matters for the primitive form alone, whose matrix gives fractions of the texture; the
// standard projection comes out in texels already.
std::array<double, 2> Texels(const Face& face, const Vec3& point, std::pair<int, int> size) {
  return face.brushPrimitive ? PrimitiveTexels(face.plane.normal, face.matrix, point, size)
                             : StandardTexels(face.plane.normal, face.standard, point);
}

void CompareFaces(const ParsedMap& original, const ParsedMap& back, const Brush& a, const Brush& b,
                  const std::vector<size_t>& pairs, const TextureSizes& sizes, MapComparison& c,
                  Report& report) {
  for (size_t i = 0; i < a.faces.size(); ++i) {
    const Face& fa = a.faces[i];
    if (fa.polygon.empty()) continue;
    const Face& fb = b.faces[pairs[i]];
    ++c.faces;
    const std::string where = "original face line " + std::to_string(fa.line) +
                              " / back face line " + std::to_string(fb.line) + " (original " +
                              BrushText(original, a) + ", back " + BrushText(back, b) + ")";
    if (fa.texture == fb.texture) {
      ++c.facesSameTexture;
    } else {
      report.Add(where + ": texture \"" + fa.texture + "\" came back as \"" + fb.texture + "\"");
    }
    const std::pair<int, int> sizeA = SizeOf(sizes, fa.texture);
    const std::pair<int, int> sizeB = SizeOf(sizes, fb.texture);
    const double tile[2] = {static_cast<double>(sizeA.first), static_cast<double>(sizeA.second)};
    std::vector<std::array<double, 2>> ta, tb;
    double mean[2] = {0, 0};
    for (const Vec3& corner : fa.polygon) {
      // Both mappings are taken at the original's corners, so a difference comes from the mapping
      // and not from corners that moved slightly on the way.
      ta.push_back(Texels(fa, corner, sizeA));
      tb.push_back(Texels(fb, corner, sizeB));
      for (size_t k = 0; k < 2; ++k) mean[k] += tb.back()[k] - ta.back()[k];
    }
    // One whole-tile shift for the whole face.
    double shift[2];
    for (size_t k = 0; k < 2; ++k) {
      // A shift by whole tiles looks the same on a repeating texture, so it is taken off. With a
      // tile of 64 and a mean difference of 128.003 the shift is 128 and 0.003 remains, which is
      // within kTexelTolerance. The polygon has at least three corners, so the mean's divisor is
      // not zero.
      shift[k] = std::round(mean[k] / static_cast<double>(ta.size()) / tile[k]) * tile[k];
    }
    size_t worst = 0;
    double worstError = 0;
    for (size_t n = 0; n < ta.size(); ++n) {
      for (size_t k = 0; k < 2; ++k) {
        // The shift is the same for all corners, so a mapping that is stretched or turned still
        // shows up at some corner even if its mean is a whole number of tiles.
        const double error = std::fabs(tb[n][k] - ta[n][k] - shift[k]);
        if (error > worstError) {
          worstError = error;
          worst = n;
        }
      }
    }
    if (worstError <= kTexelTolerance) {
      ++c.facesSameTexels;
      continue;
    }
    const double off[2] = {tb[worst][0] - ta[worst][0] - shift[0],
                           tb[worst][1] - ta[worst][1] - shift[1]};
    report.Add(where + ": texels at corner " + Nums(fa.polygon[worst].data(), 3) + " are " +
               Nums(ta[worst].data(), 2) + " and came back " + Nums(tb[worst].data(), 2) +
               ", off by " + Nums(off, 2) + " beyond whole tiles of " + Num(tile[0]) + " x " +
               Num(tile[1]));
  }
}

// Why the nearest back brush is not this one, or that there is none.
std::string NearestBrush(const ParsedMap& back, const Brush& a, const BrushIndex& index) {
  size_t best = back.brushes.size();
  // Starts below zero so that a brush in range is named even if it shares no plane. Nearest here
  // means most planes shared, and a tie keeps the one visited first.
  int bestShared = -1;
  index.Near(a, kNearSlack, [&](size_t j) {
    int shared = 0;
    for (const Face& fa : a.faces) {
      if (fa.polygon.empty()) continue;
      for (const Face& fb : back.brushes[j].faces) {
        if (!fb.polygon.empty() && PlanesMatch(fa.plane, fb.plane)) {
          ++shared;
          break;
        }
      }
    }
    if (shared > bestShared) {
      bestShared = shared;
      best = j;
    }
  });
  if (best == back.brushes.size()) return "no back brush is near it";
  const Brush& b = back.brushes[best];
  std::string text = "the nearest, back " + BrushText(back, b);
  // The first cornered face of x whose plane y does not have. It is asked both ways below, to name
  // a plane that was lost and one that is new.
  const auto lacking = [](const Brush& x, const Brush& y) -> const Face* {
    for (const Face& fx : x.faces) {
      if (fx.polygon.empty()) continue;
      const bool found = std::any_of(y.faces.begin(), y.faces.end(), [&](const Face& fy) {
        return !fy.polygon.empty() && PlanesMatch(fx.plane, fy.plane);
      });
      if (!found) return &fx;
    }
    return nullptr;
  };
  if (const Face* f = lacking(a, b)) {
    text += ", lacks the plane " + PlaneText(f->plane) + " of face line " + std::to_string(f->line);
  }
  if (const Face* f = lacking(b, a)) {
    text += ", has the plane " + PlaneText(f->plane) + " of its face line " +
            std::to_string(f->line) + " that the original lacks";
  }
  return text;
}

void CompareBrushes(const ParsedMap& original, const ParsedMap& back, const TextureSizes& sizes,
                    MapComparison& c, Report& report) {
  const BrushIndex index(back.brushes);
  constexpr size_t kNone = static_cast<size_t>(-1);
  std::vector<std::vector<size_t>> candidates(original.brushes.size());
  std::vector<std::vector<size_t>> matchedBy(back.brushes.size());
  for (size_t o = 0; o < original.brushes.size(); ++o) {
    const Brush& a = original.brushes[o];
    if (!a.HasFaces()) continue;
    ++c.brushes;
    // Each match is noted from both sides: candidates serves the assignment, and matchedBy later
    // tells a surplus copy from a brush that matches nothing.
    index.Near(a, kBoundsSlack, [&](size_t j) {
      if (FacePairs(a, back.brushes[j])) {
        candidates[o].push_back(j);
        matchedBy[j].push_back(o);
      }
    });
  }
  // One back brush for each original one, of its own classname first: an
  // original holding one brush twice wants it back twice.
  std::vector<size_t> assigned(original.brushes.size(), kNone);
  std::vector<size_t> owner(back.brushes.size(), kNone);
  // The first pass pairs brushes of equal classname before the second takes whatever is left. If
  // the same brush stands in two entities of different classes, a single pass could give one the
  // other's partner and report a change of class that did not happen.
  for (const bool sameClassOnly : {true, false}) {
    for (size_t o = 0; o < original.brushes.size(); ++o) {
      if (assigned[o] != kNone) continue;
      for (size_t j : candidates[o]) {
        if (owner[j] != kNone) continue;
        if (sameClassOnly && ClassOf(original, original.brushes[o].entity) !=
                                 ClassOf(back, back.brushes[j].entity)) {
          continue;
        }
        assigned[o] = j;
        owner[j] = o;
        break;
      }
    }
  }
  std::vector<std::vector<size_t>> copies(original.brushes.size());
  std::vector<size_t> extras;
  for (size_t j = 0; j < back.brushes.size(); ++j) {
    if (!back.brushes[j].HasFaces() || owner[j] != kNone) continue;
    // A back brush that is left over but matches an original is a further copy of it. The second
    // pass leaves no original unassigned while one of its candidates is free, so what reaches
    // extras matches no original at all.
    const auto o = std::find_if(matchedBy[j].begin(), matchedBy[j].end(),
                                [&](size_t x) { return assigned[x] != kNone; });
    if (o != matchedBy[j].end()) {
      copies[*o].push_back(j);
      continue;
    }
    extras.push_back(j);
  }
  for (size_t o = 0; o < original.brushes.size(); ++o) {
    const Brush& a = original.brushes[o];
    if (!a.HasFaces()) continue;
    if (assigned[o] == kNone) {
      ++c.brushesMissing;
      if (!candidates[o].empty()) {
        // Having candidates but no partner means that each candidate went to another original, so
        // the owner read below is a valid index.
        const size_t j = candidates[o].front();
        report.Add("original " + BrushText(original, a) +
                   " did not come back: its planes are back brush line " +
                   std::to_string(back.brushes[j].line) +
                   "'s, which stands for original brush line " +
                   std::to_string(original.brushes[owner[j]].line));
      } else {
        report.Add("original " + BrushText(original, a) +
                   " did not come back: " + NearestBrush(back, a, index));
      }
      continue;
    }
    const Brush& b = back.brushes[assigned[o]];
    if (copies[o].empty()) {
      ++c.brushesOnce;
    } else {
      ++c.brushesMoreThanOnce;
      std::string lines = std::to_string(b.line);
      for (size_t j : copies[o]) lines += ", " + std::to_string(back.brushes[j].line);
      report.Add("original " + BrushText(original, a) + " came back " +
                 std::to_string(copies[o].size() + 1) + " times: back brush lines " + lines);
    }
    if (ClassOf(original, a.entity) != ClassOf(back, b.entity)) {
      ++c.brushesOtherClass;
      report.Add("original " + BrushText(original, a) + " came back in a " +
                 ClassOf(back, b.entity) + ", back brush line " + std::to_string(b.line) +
                 " in the entity of line " + std::to_string(back.entities[b.entity].line));
    }
    // The result can be dereferenced because partners come from candidates, where FacePairs
    // succeeded for these same two brushes.
    CompareFaces(original, back, a, b, *FacePairs(a, b), sizes, c, report);
  }
  for (size_t j : extras) {
    ++c.brushesExtra;
    report.Add("back " + BrushText(back, back.brushes[j]) + " matches no original brush");
  }
}

// The first difference of two patches, or empty when they are the same.
std::string PatchDifference(const mapprep::PatchBlock& a, const mapprep::PatchBlock& b) {
  // Texture and grid are compared first, so the loop below can index both lists of points alike.
  if (a.texture != b.texture) return "texture \"" + a.texture + "\" vs \"" + b.texture + "\"";
  if (a.rows != b.rows || a.columns != b.columns || a.points.size() != b.points.size()) {
    return "grid " + std::to_string(a.rows) + " x " + std::to_string(a.columns) + " vs " +
           std::to_string(b.rows) + " x " + std::to_string(b.columns);
  }
  for (size_t i = 0; i < a.points.size(); ++i) {
    const auto& p = a.points[i];
    const auto& q = b.points[i];
    bool same = true;
    for (size_t k = 0; k < 5; ++k) {
      // The first three numbers of a point are its position, the other two its texture
      // coordinates, which have a tighter limit.
      same = same && std::fabs(p[k] - q[k]) <= (k < 3 ? kPatchPointTolerance : kPatchTexTolerance);
    }
    if (!same) {
      // At least 1, so that the division below cannot be by zero. In a grid of three columns,
      // index 4 is told as point 2 of row 2.
      const size_t columns = static_cast<size_t>(std::max(a.columns, 1));
      return "point " + std::to_string(i % columns + 1) + " of row " +
             std::to_string(i / columns + 1) + " " + Nums(p.data(), 5) + " vs " + Nums(q.data(), 5);
    }
  }
  return {};
}

std::string PatchText(const Patch& p) {
  return "patch line " + std::to_string(p.line) + " (" + p.block.texture + ")";
}

// The key that ComparePatches sorts and searches by; a patch without points counts as 0, on both
// sides alike.
double FirstX(const Patch& p) {
  return p.block.points.empty() ? 0 : p.block.points.front()[0];
}

void ComparePatches(const ParsedMap& original, const ParsedMap& back, MapComparison& c,
                    Report& report) {
  std::vector<size_t> order(back.patches.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [&](size_t a, size_t b) { return FirstX(back.patches[a]) < FirstX(back.patches[b]); });
  std::vector<bool> used(back.patches.size(), false);
  for (const Patch& a : original.patches) {
    ++c.patches;
    const double x = FirstX(a);
    // Equal patches have first points within kPatchPointTolerance of each other, so this window of
    // the sorted list holds every back patch that could match.
    auto it = std::lower_bound(order.begin(), order.end(), x - kPatchPointTolerance,
                               [&](size_t i, double v) { return FirstX(back.patches[i]) < v; });
    bool found = false;
    for (; it != order.end() && FirstX(back.patches[*it]) <= x + kPatchPointTolerance; ++it) {
      // Each back patch can serve one original, so a patch that was there twice has to come back
      // twice.
      if (!used[*it] && PatchDifference(a.block, back.patches[*it].block).empty()) {
        used[*it] = true;
        found = true;
        break;
      }
    }
    if (found) {
      ++c.patchesMatched;
      continue;
    }
    // Told against the back patch of its texture and grid nearest it.
    const Patch* nearest = nullptr;
    double nearestDistance = std::numeric_limits<double>::infinity();
    for (size_t j = 0; j < back.patches.size(); ++j) {
      const Patch& b = back.patches[j];
      // Patches without points are passed over because the first point is read below. Just the
      // number of points is compared here, so the one named may still differ in rows and columns,
      // which PatchDifference then tells.
      if (used[j] || b.block.texture != a.block.texture ||
          b.block.points.size() != a.block.points.size() || b.block.points.empty()) {
        continue;
      }
      double d = 0;
      for (size_t k = 0; k < 3; ++k) d += std::fabs(a.block.points[0][k] - b.block.points[0][k]);
      if (d < nearestDistance) {
        nearestDistance = d;
        nearest = &b;
      }
    }
    report.Add("original " + PatchText(a) + " did not come back" +
               (nearest ? "; the nearest, back " + PatchText(*nearest) + ", differs in " +
                              PatchDifference(a.block, nearest->block)
                        : "; no back patch has its texture and grid"));
  }
  for (size_t j = 0; j < back.patches.size(); ++j) {
    if (used[j]) continue;
    ++c.patchesExtra;
    report.Add("back " + PatchText(back.patches[j]) + " matches no original patch");
  }
}

// Up to `count` numbers of a key's value, all of them, or none.
bool ValueNumbers(const std::string& value, size_t count, double* out) {
  // Succeeds only with exactly count numbers: for three, \"0 0 64\" passes while \"0 0\" and \"0 0
  // 64 1\" fail. The test of n comes before the write, so out is not overrun.
  size_t n = 0;
  size_t at = 0;
  while (at < value.size()) {
    if (value[at] == ' ' || value[at] == '\t') {
      ++at;
      continue;
    }
    size_t end = value.find_first_of(" \t", at);
    if (end == std::string::npos) end = value.size();
    if (n == count || !Number(std::string_view(value).substr(at, end - at), out[n])) return false;
    ++n;
    at = end;
  }
  return n == count;
}

// The shorter way round the circle, so that angles on both sides of 0 are close: 359.995 and 0
// give -0.005 after the correction and thus 0.005.
double AngleApart(double a, double b) {
  double d = std::fmod(a - b, 360.0);
  if (d > 180) d -= 360;
  if (d < -180) d += 360;
  return std::fabs(d);
}

bool SameValue(const std::string& key, const std::string& a, const std::string& b) {
  // The number of numbers to compare for the keys that have a tolerance; 0 for the others, whose
  // values must be equal as text.
  const size_t count = key == "origin" || key == "angles" ? 3 : key == "angle" ? 1 : 0;
  double x[3], y[3];
  // If either value cannot be read as that many numbers, the text decides, so two identical
  // unreadable values still count as the same.
  if (count == 0 || !ValueNumbers(a, count, x) || !ValueNumbers(b, count, y)) return a == b;
  for (size_t k = 0; k < count; ++k) {
    const bool near = key == "origin" ? std::fabs(x[k] - y[k]) <= kOriginTolerance
                                      : AngleApart(x[k], y[k]) <= kAngleTolerance;
    if (!near) return false;
  }
  return true;
}

// The differences of two entities' keys, taken in key order (keys that
// repeat in the order written), each in words.
std::vector<std::string> KeyDifferences(const Entity& a, const Entity& b) {
  // Takes the keys by value and sorts the copy, leaving the entity as written. The sort has to be
  // stable so that the first of a repeated key meets the first on the other side.
  const auto sorted = [](std::vector<mapprep::KeyValue> keys) {
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto& x, const auto& y) { return x.key < y.key; });
    return keys;
  };
  const std::vector<mapprep::KeyValue> x = sorted(a.keys), y = sorted(b.keys);
  std::vector<std::string> out;
  size_t i = 0, j = 0;
  // Walks both sorted lists side by side; the smaller key is missing from the other list. With
  // classname and origin against classname and light, light is told as new and then origin as not
  // back.
  while (i < x.size() || j < y.size()) {
    if (j == y.size() || (i < x.size() && x[i].key < y[j].key)) {
      out.push_back("key \"" + x[i].key + "\" \"" + x[i].value + "\" is not back");
      ++i;
    } else if (i == x.size() || y[j].key < x[i].key) {
      out.push_back("key \"" + y[j].key + "\" \"" + y[j].value + "\" is new");
      ++j;
    } else {
      if (!SameValue(x[i].key, x[i].value, y[j].value)) {
        out.push_back("key \"" + x[i].key + "\" \"" + x[i].value + "\" came back as \"" +
                      y[j].value + "\"");
      }
      ++i;
      ++j;
    }
  }
  return out;
}

std::string EntityText(const Entity& e) {
  return "entity line " + std::to_string(e.line) + " (" + e.classname + ")";
}

void ComparePointEntities(const ParsedMap& original, const ParsedMap& back, MapComparison& c,
                          Report& report) {
  std::vector<bool> used(back.pointEntities.size(), false);
  for (size_t oi : original.pointEntities) {
    const Entity& a = original.entities[oi];
    ++c.pointEntities;
    // The size of the list stands for no entity of this class found yet.
    size_t nearest = used.size();
    std::vector<std::string> nearestDifferences;
    for (size_t j = 0; j < back.pointEntities.size(); ++j) {
      const Entity& b = back.entities[back.pointEntities[j]];
      if (used[j] || b.classname != a.classname) continue;
      std::vector<std::string> differences = KeyDifferences(a, b);
      if (nearest == used.size() || differences.size() < nearestDifferences.size()) {
        nearest = j;
        nearestDifferences = std::move(differences);
        // No differences at all is a match, so the search can stop.
        if (nearestDifferences.empty()) break;
      }
    }
    // Only an exact match uses up the back entity. One that differs stays free, so that a later
    // original that fits it exactly can still take it.
    if (nearest != used.size() && nearestDifferences.empty()) {
      used[nearest] = true;
      ++c.pointEntitiesMatched;
      continue;
    }
    if (nearest == used.size()) {
      report.Add("original " + EntityText(a) + " did not come back: no back " + a.classname +
                 " is left");
      continue;
    }
    std::string text = "original " + EntityText(a) + " did not come back; the nearest, back " +
                       EntityText(back.entities[back.pointEntities[nearest]]) + ", has ";
    for (size_t k = 0; k < nearestDifferences.size(); ++k) {
      text += (k ? "; " : "") + nearestDifferences[k];
    }
    report.Add(text);
  }
  // An entity that came back changed is told twice, unless another original matched it: above as
  // not come back, and here as one that matches none.
  for (size_t j = 0; j < back.pointEntities.size(); ++j) {
    if (used[j]) continue;
    ++c.pointEntitiesExtra;
    report.Add("back " + EntityText(back.entities[back.pointEntities[j]]) +
               " matches no original point entity");
  }
}

}  // namespace

// Counts the faces that have a polygon, not the ones written: faces without a plane, repeated
// planes and faces cut away entirely are left out.
int Brush::FaceCount() const {
  return static_cast<int>(
      std::count_if(faces.begin(), faces.end(), [](const Face& f) { return !f.polygon.empty(); }));
}

std::optional<Plane> PlaneFromPoints(const std::array<Vec3, 3>& points) {
  // The order of the points sets the side. For (0 0 64), (0 64 64) and (64 0 64) the product of
  // the third and second edges points to +z, giving normal (0 0 1) and offset 64.
  const Vec3 n = Cross(Sub(points[2], points[0]), Sub(points[1], points[0]));
  const double length = Length(n);
  // Written as a negation so that a length that is not a number fails as well as zero.
  if (!(length > 0)) return std::nullopt;
  Plane plane;
  plane.normal = Scale(n, 1 / length);
  plane.offset = Dot(points[0], plane.normal);
  return plane;
}

std::vector<Vec3> FacePolygon(const std::vector<std::optional<Plane>>& planes, size_t which) {
  // Planes that were dropped are empty entries: asked for, they give no polygon, and in the loop
  // below they cut nothing.
  if (which >= planes.size() || !planes[which]) return {};
  std::vector<Vec3> polygon = BaseSquare(*planes[which]);
  for (size_t j = 0; j < planes.size() && !polygon.empty(); ++j) {
    // The face's own plane is passed over by index. Each other plane keeps its back side, so what
    // remains is the face of the solid enclosed by all of them.
    if (j != which && planes[j]) polygon = ClipInside(polygon, *planes[j]);
  }
  polygon = Welded(polygon);
  // Cutting can leave a point or a thin line where the plane just touches the brush; such a face
  // counts as having no polygon, which is how the rest of the comparison knows to skip it.
  if (polygon.size() < 3 || PolygonArea(polygon) < kVanishedArea) return {};
  return polygon;
}

std::array<double, 2> StandardTexels(const Vec3& normal, const StandardProjection& projection,
                                     const Vec3& point) {
  std::array<Vec3, 2> axes = TextureAxes(normal);
  // A scale of 0 counts as 1, which also keeps the division below from meeting zero.
  const double scale[2] = {projection.scaleS == 0 ? 1 : projection.scaleS,
                           projection.scaleT == 0 ? 1 : projection.scaleT};
  // Quarter turns exactly, as the compiler takes them.
  double sine, cosine;
  if (projection.rotation == 0) {
    sine = 0, cosine = 1;
  } else if (projection.rotation == 90) {
    sine = 1, cosine = 0;
  } else if (projection.rotation == 180) {
    sine = 0, cosine = -1;
  } else if (projection.rotation == 270) {
    sine = -1, cosine = 0;
  } else {
    const double radians = projection.rotation / 180 * std::numbers::pi;
    sine = std::sin(radians);
    cosine = std::cos(radians);
  }
  // Found before the loop, since turning the axes changes which components are zero.
  const size_t sv = NonZeroComponent(axes[0]);
  const size_t tv = NonZeroComponent(axes[1]);
  for (Vec3& axis : axes) {
    // Both results are worked out before either is written back, as each needs both old
    // components. On a face towards +z a quarter turn makes the axes (1 0 0) and (0 -1 0) into (0
    // 1 0) and (1 0 0), so s follows y and t follows x.
    const double s = cosine * axis[sv] - sine * axis[tv];
    const double t = sine * axis[sv] + cosine * axis[tv];
    axis[sv] = s;
    axis[tv] = t;
  }
  // The scale divides and the offset is added afterwards, unscaled: with scale 0.5 and offset 16,
  // a coordinate of 8 gives 8 / 0.5 + 16 = 32.
  return {Dot(point, axes[0]) / scale[0] + projection.offsetS,
          Dot(point, axes[1]) / scale[1] + projection.offsetT};
}

std::array<double, 2> PrimitiveTexels(const Vec3& normal, const PrimitiveMatrix& matrix,
                                      const Vec3& point, std::pair<int, int> size) {
  Vec3 n = normal;
  for (double& v : n) {
    // Matters most on nearly flat floors: with x and y of about 1e-9 left by rounding, atan2 below
    // could turn the axes to any angle. Writing 0 also removes a negative zero, for which atan2
    // could answer half a turn.
    if (std::fabs(v) < kAxisBaseClean) v = 0;
  }
  // For normal (0 0 1), rotY is minus a quarter turn and rotZ is 0, which makes axisX (0 1 0) and
  // axisY (1 0 0), apart from rounding.
  const double rotY = -std::atan2(n[2], std::sqrt(n[1] * n[1] + n[0] * n[0]));
  const double rotZ = std::atan2(n[1], n[0]);
  const Vec3 axisX = {-std::sin(rotZ), std::cos(rotZ), 0};
  const Vec3 axisY = {-std::sin(rotY) * std::cos(rotZ), -std::sin(rotY) * std::sin(rotZ),
                      -std::cos(rotY)};
  const double x = Dot(point, axisX), y = Dot(point, axisY);
  // The matrix gives fractions of the texture, its shift in the third column included, so the size
  // turns the sum into texels.
  return {(matrix[0][0] * x + matrix[0][1] * y + matrix[0][2]) * size.first,
          (matrix[1][0] * x + matrix[1][1] * y + matrix[1][2]) * size.second};
}

TextureSizes DefaultTextureSizes() {
  return [](std::string_view) { return std::pair{kDefaultTextureSize, kDefaultTextureSize}; };
}

ParsedMap ReadMapForComparison(std::string_view text) {
  const std::vector<std::string_view> lines = mapprep::SplitLines(text);
  const mapprep::MapOutline outline = mapprep::Outline(lines);
  mapprep::MapModel model = mapprep::ReadMapModel(lines, outline);
  ParsedMap map;
  map.problems = std::move(model.problems);
  // Outline and model are taken to list the same entities in the same order; the brush indices of
  // the model are used directly on the outline's blocks.
  for (size_t k = 0; k < model.entities.size() && k < outline.entities.size(); ++k) {
    mapprep::EntityModel& em = model.entities[k];
    const mapprep::EntityBlock& block = outline.entities[k];
    Entity& entity = map.entities.emplace_back();
    entity.line = em.line;
    entity.classname = em.ClassName();
    // The class name is taken before the keys are moved out of the model.
    entity.keys = std::move(em.keys);
    // Counts every patch, including the faulty ones skipped below, so that an entity whose only
    // patch cannot be read is not mistaken for a point entity.
    entity.brushBlocks = static_cast<int>(em.brushes.size() + em.patches.size());
    for (size_t b : em.brushes) {
      map.brushes.push_back(ReadBrush(lines, block.brushes[b], k, map.problems));
    }
    for (mapprep::PatchBlock& patch : em.patches) {
      if (!patch.fault.empty()) continue;  // told among the model's problems
      const auto b =
          std::find_if(block.brushes.begin(), block.brushes.end(),
                       [&](const mapprep::BrushBlock& x) { return x.open + 1 == patch.line; });
      // The patch gives the line of its opening brace; finding its block by that line lets it be
      // told by its marker line, as brushes are.
      map.patches.push_back(
          {b != block.brushes.end() ? BlockLine(*b) : patch.line, k, std::move(patch)});
    }
    // The first entity is not listed as a point entity, even when it has no brushes or patches.
    if (k > 0 && entity.brushBlocks == 0) map.pointEntities.push_back(k);
  }
  return map;
}

bool MapComparison::AllMatched() const {
  // A brush that is missing or came back more than once is not in brushesOnce, so this one test
  // covers both. Two empty maps match.
  return brushesOnce == brushes && brushesOtherClass == 0 && brushesExtra == 0 &&
         facesSameTexture == faces && facesSameTexels == faces && patchesMatched == patches &&
         patchesExtra == 0 && pointEntitiesMatched == pointEntities && pointEntitiesExtra == 0;
}

MapComparison CompareMaps(const ParsedMap& original, const ParsedMap& back,
                          const TextureSizes& sizes) {
  MapComparison c;
  Report report(c);
  // The order matters for the list of mismatches: brushes and their faces fill it first, so with
  // many of them those of patches and point entities may be counted without being listed.
  CompareBrushes(original, back, sizes, c, report);
  ComparePatches(original, back, c, report);
  ComparePointEntities(original, back, c, report);
  return c;
}

namespace {

struct Column {
  const char* title;
  int MapComparison::*count;
};

// The header and the rows both walk this table, so a column added here appears in both. Titles
// that repeat, such as \"extra\", belong to the group that begins to their left.
constexpr Column kColumns[] = {
    {"brushes", &MapComparison::brushes},
    {"once", &MapComparison::brushesOnce},
    {"twice+", &MapComparison::brushesMoreThanOnce},
    {"missing", &MapComparison::brushesMissing},
    {"otherclass", &MapComparison::brushesOtherClass},
    {"extra", &MapComparison::brushesExtra},
    {"faces", &MapComparison::faces},
    {"sametex", &MapComparison::facesSameTexture},
    {"sametexels", &MapComparison::facesSameTexels},
    {"patches", &MapComparison::patches},
    {"matched", &MapComparison::patchesMatched},
    {"extra", &MapComparison::patchesExtra},
    {"points", &MapComparison::pointEntities},
    {"matched", &MapComparison::pointEntitiesMatched},
    {"extra", &MapComparison::pointEntitiesExtra},
};

constexpr int kNameWidth = 24;
constexpr int kCountWidth = 11;

std::string Padded(std::string_view text, int width, bool left) {
  const size_t w = static_cast<size_t>(width);
  // Text that fills the width or more is not cut: it gets one blank in front so that it stays
  // apart from its neighbour, and the columns after it move to the right.
  if (text.size() >= w) return " " + std::string(text);
  const std::string pad(w - text.size(), ' ');
  return left ? std::string(text) + pad : pad + std::string(text);
}

}  // namespace

std::string ComparisonHeader() {
  std::string s = Padded("map", kNameWidth, true);
  for (const Column& column : kColumns) s += Padded(column.title, kCountWidth, false);
  return s;
}

std::string ComparisonRow(std::string_view name, const MapComparison& comparison) {
  // The name is padded on the right and the counts on the left, with the widths of
  // ComparisonHeader, so that rows line up under the titles.
  std::string s = Padded(name, kNameWidth, true);
  for (const Column& column : kColumns) {
    s += Padded(std::to_string(comparison.*column.count), kCountWidth, false);
  }
  return s;
}

}  // namespace tarnwick::testing
