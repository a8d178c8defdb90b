// The facts written for people and for scripts; see inspect.h. The text
// keeps to a line per subject and names only the first few of a long list,
// with how many more there are; the JSON holds every one.
#include <cmath>
#include <cstdio>

#include "inspect.h"

namespace tarnwick::inspect {

namespace {

using Json = nlohmann::ordered_json;

// Coordinates are shown to a thousandth of a unit: the cuts that find a
// brush's corners leave a last-bit error behind.
constexpr double kShownPerUnit = 1000;
// How many of a list the text names.
constexpr size_t kShownClasses = 6;
constexpr size_t kShownTextures = 5;
constexpr size_t kShownNames = 10;
constexpr size_t kShownBrushes = 5;
constexpr size_t kShownProblems = 3;
constexpr size_t kShownObjects = 20;
constexpr size_t kShownMaterials = 10;

// Works from the right end, so a comma put in never shifts the places still to come: 1234567
// becomes 1234,567 at 4, then 1,234,567 at 1. The sign is added last, so it is not counted as a
// digit and -123456 gives -123,456.
std::string Thousands(long long n) {
  std::string digits = std::to_string(n < 0 ? -n : n);
  for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return n < 0 ? "-" + digits : digits;
}

// Only exactly 1 takes the singular; 0 reads "0 patches". The caller gives both forms, since some
// plurals are not the word with an s.
std::string Counted(long long n, const char* one, const char* many) {
  return Thousands(n) + " " + (n == 1 ? one : many);
}

// Rounds to the nearest thousandth for the text and the JSON box alike, so both show the same
// corners: 63.9999999998 scales to 63999.9999998, rounds to 64000 and comes back as 64.
double Shown(double v) {
  // Divided last, so that the double is the one nearest the decimal shown.
  const double r = std::round(v * kShownPerUnit) / kShownPerUnit;
  // A small negative such as -0.0002 rounds to -0, which compares equal to 0 and so is replaced by
  // a plain 0.0.
  return r == 0 ? 0.0 : r;  // no "-0"
}

// Writes three decimals, then drops the ones that say nothing: 12.5 goes through "12.500" to
// "12.5", and 100 through "100.000" and "100." to "100".
std::string Number(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.3f", Shown(v));
  std::string s = text;
  while (s.back() == '0') s.pop_back();
  // Comes after the zeros are gone. The point has until now kept the loop from eating the zeros of
  // the whole part, so that 100 does not end as 1.
  if (s.back() == '.') s.pop_back();
  return s;
}

// The separator depends on whether anything is written yet, not on the index, so callers push only
// parts that have text.
std::string Joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : ", ") + p;
  return out;
}

std::string PointText(const std::array<double, 3>& p) {
  return "(" + Number(p[0]) + " " + Number(p[1]) + " " + Number(p[2]) + ")";
}

// The size is taken from the unrounded corners and rounded by itself, so it can differ by a
// thousandth from the corners shown: 0.0004 to 1.0006 is written as 0 to 1.001 but with a size of
// 1.
std::string BoxText(const Box& b) {
  return PointText(b.min) + " to " + PointText(b.max) + ", " + Number(b.max[0] - b.min[0]) + " x " +
         Number(b.max[1] - b.min[1]) + " x " + Number(b.max[2] - b.min[2]);
}

// The first `shown` of the items, each as `text` gives it, and how many more.
template <class Item, class Text>
std::string Listed(const std::vector<Item>& items, size_t shown, const char* separator, Text text) {
  std::string out;
  // `text` must return a std::string: the separator is a plain char pointer, which + can join only
  // to a string.
  for (size_t i = 0; i < items.size() && i < shown; ++i) {
    out += (i == 0 ? "" : separator) + text(items[i]);
  }
  // The remainder is set off like one more item: eight classes with six shown end in ", 2 more".
  // This expects `shown` to be above zero, or the list would begin with a separator.
  if (items.size() > shown) out += separator + Thousands(long(items.size() - shown)) + " more";
  return out;
}

// Entities without a classname are tallied together under the empty name. The text gives them a
// label, while the JSON keeps the empty string.
std::string ClassesText(const std::vector<Tally>& classes) {
  return Listed(classes, kShownClasses, ", ", [](const Tally& t) {
    return (t.name.empty() ? "(no classname)" : t.name) + " " + Thousands(t.count);
  });
}

// Adds up the whole list, so the total in front of the parentheses also covers the classes that
// ClassesText cuts off.
int Sum(const std::vector<Tally>& tallies) {
  int n = 0;
  for (const Tally& t : tallies) n += t.count;
  return n;
}

// Neither list counts the first entity, the world, so these two totals together are one less than
// the entity count on the line above whenever a world is there.
std::string EntitiesLine(const MapFacts& f) {
  std::vector<std::string> parts;
  if (!f.pointClasses.empty()) {
    parts.push_back(Thousands(Sum(f.pointClasses)) + " point (" + ClassesText(f.pointClasses) +
                    ")");
  }
  if (!f.brushClasses.empty()) {
    parts.push_back(Thousands(Sum(f.brushClasses)) + " with brushes or patches (" +
                    ClassesText(f.brushClasses) + ")");
  }
  return parts.empty() ? "only the world" : Joined(parts);
}

// A texture enters the list only through a face or a patch that uses it, so at least one of the
// counts is above zero and the name is followed by something, as in "12 faces and 1 patch".
std::string UseText(const TextureUse& t) {
  std::string uses;
  if (t.faces > 0) uses = Counted(t.faces, "face", "faces");
  if (t.patches > 0) uses += (uses.empty() ? "" : " and ") + Counted(t.patches, "patch", "patches");
  return t.name + " " + uses;
}

// MapText calls this only once the images are checked. One texture can stand in both lists, so the
// two counts are not to be added up.
std::string GameLine(const MapFacts& f) {
  std::vector<std::string> noShader, noImage;
  for (const TextureUse& t : f.textures) {
    if (t.noShader) noShader.push_back(t.name);
    if (t.noImage) noImage.push_back(t.name);
  }
  const auto names = [](const std::vector<std::string>& list) {
    return Listed(list, kShownNames, ", ", [](const std::string& s) { return s; });
  };
  std::vector<std::string> parts;
  if (!noShader.empty()) {
    parts.push_back(Thousands(long(noShader.size())) + " without shader (" + names(noShader) + ")");
  }
  if (!noImage.empty()) {
    parts.push_back(Thousands(long(noImage.size())) + " without image (" + names(noImage) + ")");
  }
  if (!parts.empty()) return Joined(parts);
  // When the shaders were not read, noShader stays false for every texture. The flag keeps that
  // from being reported as every shader found.
  return f.shadersChecked ? "every texture has its shader and an image"
                          : "every texture has an image";
}

// Each list holds at most one note per brush, so the number of notes is the number of brushes. The
// notes are parted by semicolons because a reason can hold commas itself, as in "3 plane lines,
// fewer than 4".
std::string BrushesLine(const std::vector<LineNote>& notes) {
  if (notes.empty()) return "none";
  return Counted(long(notes.size()), "brush", "brushes") + " (" +
         Listed(
             notes, kShownBrushes, "; ",
             [](const LineNote& n) { return "line " + Thousands(long(n.line)) + ": " + n.why; }) +
         ")";
}

// Without bounds the value is null, so the "bounds" key is still there for a script to test.
Json BoxJson(const std::optional<Box>& box) {
  if (!box) return nullptr;
  const auto point = [](const std::array<double, 3>& p) {
    return Json::array({Shown(p[0]), Shown(p[1]), Shown(p[2])});
  };
  return Json{{"min", point(box->min)}, {"max", point(box->max)}};
}

// Begins as an array, since a default Json is null: with no notes a script gets [] and can loop
// over it as usual. The line stays a plain number here, without the text's thousands commas.
Json NotesJson(const std::vector<LineNote>& notes) {
  Json out = Json::array();
  for (const LineNote& n : notes) out.push_back({{"line", n.line}, {"why", n.why}});
  return out;
}

// Keeps the order of the list, most frequent first, and likewise gives [] when there are no
// classes.
Json ClassesJson(const std::vector<Tally>& classes) {
  Json out = Json::array();
  for (const Tally& t : classes) out.push_back({{"classname", t.name}, {"count", t.count}});
  return out;
}

std::string PlanesText(size_t least) {
  return "fewer than " + std::to_string(least) + " planes";
}

// Describes a single part. `least` is the limit stored in the facts when the parts were judged, so
// the number shown is the one that left the part out.
std::string ForesightText(const Foresight& p, size_t least) {
  switch (p.outcome) {
    case Outcome::kConvexBrush:
      return "1 convex brush of " + std::to_string(p.planes) + " planes";
    // The braces give `text` a scope of its own; without them the later case labels would jump
    // over its initialization, which C++ does not allow.
    case Outcome::kConcave: {
      std::string text = "concave, " + Counted(p.facePrisms, "face prism", "face prisms");
      // A closed concave skin has neither pieces nor a reason, because OutcomeOf tries the cut on
      // meshes only. It then gets just its face prisms, with no word on --split-concave.
      if (p.splitPieces > 0) {
        text +=
            " (--split-concave: " + Counted(p.splitPieces, "convex piece", "convex pieces") + ")";
      } else if (!p.splitWhyNot.empty()) {
        text += " (--split-concave cannot cut it: " + p.splitWhyNot + ")";
      }
      return text;
    }
    case Outcome::kOpen:
      return "open, " + Counted(p.facePrisms, "face prism", "face prisms");
    case Outcome::kFewPlanes:
      return "left out, " + PlanesText(least);
    case Outcome::kNoFaces:
      return "left out, no faces";
    case Outcome::kPatch:
      return "a patch, written back as one";
  }
  return "";
}

// Several shells, told by kind: "3 convex brushes, 1 concave (20 face prisms)".
std::string ShellsText(const std::vector<Foresight>& parts) {
  // Prisms are summed apart for concave and open shells because each kind shows its own sum:
  // concave shells of 12 and 8 faces give "2 concave (20 face prisms)".
  int convex = 0, concave = 0, open = 0, leftOut = 0, patches = 0, concavePrisms = 0,
      openPrisms = 0;
  for (const Foresight& p : parts) {
    switch (p.outcome) {
      case Outcome::kConvexBrush:
        ++convex;
        break;
      case Outcome::kConcave:
        ++concave, concavePrisms += p.facePrisms;
        break;
      case Outcome::kOpen:
        ++open, openPrisms += p.facePrisms;
        break;
      case Outcome::kPatch:
        ++patches;
        break;
      // Takes kFewPlanes and kNoFaces together. An outcome added to the enum later would also be
      // counted as left out here until it gets a case.
      default:
        ++leftOut;
        break;
    }
  }
  std::vector<std::string> kinds;
  if (convex > 0) kinds.push_back(Counted(convex, "convex brush", "convex brushes"));
  if (concave > 0) {
    kinds.push_back(Thousands(concave) + " concave (" +
                    Counted(concavePrisms, "face prism", "face prisms") + ")");
  }
  if (open > 0) {
    kinds.push_back(Thousands(open) + " open (" + Counted(openPrisms, "face prism", "face prisms") +
                    ")");
  }
  if (patches > 0) kinds.push_back(Counted(patches, "patch", "patches"));
  if (leftOut > 0) kinds.push_back(Thousands(leftOut) + " left out");
  return "parted into " + Counted(long(parts.size()), "shell", "shells") + ": " + Joined(kinds);
}

// The number of parts picks the wording: one part is described in full, several are summed by
// kind. An object to which no node of the parted scene was traced has none, and its line ends
// after the triangles or texture.
std::string ObjectText(const ObjectFacts& o, size_t least) {
  std::string text = o.name + ": " + (o.skin ? "skin, " : "mesh, ") +
                     Counted(o.triangles, "triangle", "triangles");
  if (!o.texture.empty()) text += ", texture " + o.texture;
  if (o.parts.size() == 1) return text + ": " + ForesightText(o.parts[0], least);
  if (o.parts.size() > 1) return text + ": " + ShellsText(o.parts);
  return text;
}

// These words are values in the JSON, so changing one breaks scripts that compare against it; the
// wording for people is in ForesightText.
const char* OutcomeName(Outcome o) {
  switch (o) {
    case Outcome::kConvexBrush:
      return "convex brush";
    case Outcome::kConcave:
      return "concave";
    case Outcome::kOpen:
      return "open";
    case Outcome::kFewPlanes:
      return "too few planes";
    case Outcome::kNoFaces:
      return "no faces";
    case Outcome::kPatch:
      return "patch";
  }
  return "";
}

}  // namespace

std::string MapText(std::string_view file, const MapFacts& f) {
  std::string text = std::string(file) + ": Radiant map, " +
                     Counted(f.worldBrushes + f.entityBrushes, "brush", "brushes");
  // The split is given only when entities other than the world have brushes; otherwise the total
  // already is the world's count.
  if (f.entityBrushes > 0) {
    text += " (" + Thousands(f.worldBrushes) + " world, " + Thousands(f.entityBrushes) + " in " +
            Counted(f.entitiesWithBrushes, "entity", "entities") + ")";
  }
  text += ", " + Counted(f.patches, "patch", "patches") + ", " +
          Counted(f.entities, "entity", "entities") + "\n";
  text += "  entities: " + EntitiesLine(f) + "\n";
  text += "  textures: ";
  text += f.textures.empty() ? std::string("none")
                             : Thousands(long(f.textures.size())) + " named (" +
                                   Listed(f.textures, kShownTextures, ", ", UseText) + ")";
  text += "\n";
  // Without a check against a game folder the line is left out, because the flags of an unchecked
  // texture are false and would read as all found.
  if (f.imagesChecked) text += "  game folder: " + GameLine(f) + "\n";
  text += "  plugin cannot read: " + BrushesLine(f.pluginCannotRead) + "\n";
  text += "  map compiler drops: " + BrushesLine(f.compilerDrops) + "\n";
  if (!f.problems.empty()) {
    text += "  problems: " +
            Listed(f.problems, kShownProblems, "; ", [](const std::string& s) { return s; }) + "\n";
  }
  text += "  bounds: ";
  // Brushes the compiler drops add nothing to the bounds, so a map can have brushes and still get
  // "none" here.
  text += f.bounds ? BoxText(*f.bounds) + ", of the kept brushes' corners and the patches' points"
                   : std::string("none, no brush the compiler keeps and no patch");
  return text + "\n";
}

nlohmann::ordered_json MapJson(std::string_view file, const MapFacts& f) {
  Json textures = Json::array();
  for (const TextureUse& t : f.textures) {
    Json use = {{"name", t.name}, {"faces", t.faces}, {"patches", t.patches}};
    // The flags are turned round, so true means found. The key is missing when nothing was
    // checked, which lets a script tell "not checked" from "not found".
    if (f.shadersChecked) use["shader"] = !t.noShader;
    if (f.imagesChecked) use["image"] = !t.noImage;
    textures.push_back(std::move(use));
  }
  return Json{{"file", file},
              {"kind", "map"},
              {"entities", f.entities},
              {"brushes",
               {{"world", f.worldBrushes},
                {"inEntities", f.entityBrushes},
                {"entitiesWithBrushes", f.entitiesWithBrushes}}},
              {"patches", f.patches},
              {"pointEntities", ClassesJson(f.pointClasses)},
              {"brushEntities", ClassesJson(f.brushClasses)},
              {"textures", std::move(textures)},
              {"pluginCannotRead", NotesJson(f.pluginCannotRead)},
              {"compilerDrops", NotesJson(f.compilerDrops)},
              {"problems", f.problems},
              {"bounds", BoxJson(f.bounds)}};
}

std::string MeshText(std::string_view file, const MeshFacts& f) {
  int meshes = 0, skins = 0;
  long long triangles = 0, convex = 0, prisms = 0, leftOut = 0, patches = 0;
  for (const ObjectFacts& o : f.objects) {
    ++(o.skin ? skins : meshes);
    triangles += o.triangles;
    // Counts run over parts, not objects: one mesh parted into three convex shells adds three
    // brushes. facePrisms is zero for parts that are neither concave nor open, so it can be added
    // without looking at the outcome.
    for (const Foresight& p : o.parts) {
      if (p.outcome == Outcome::kConvexBrush) ++convex;
      if (p.outcome == Outcome::kPatch) ++patches;
      if (p.outcome == Outcome::kFewPlanes || p.outcome == Outcome::kNoFaces) ++leftOut;
      prisms += p.facePrisms;
    }
  }
  std::vector<std::string> kinds;
  if (meshes > 0) kinds.push_back(Counted(meshes, "mesh", "meshes"));
  if (skins > 0) kinds.push_back(Counted(skins, "skin", "skins"));
  std::string text =
      std::string(file) + ": mesh file, " + Counted(long(f.objects.size()), "object", "objects");
  if (!kinds.empty()) text += " (" + Joined(kinds) + ")";
  text += ", " + Counted(triangles, "triangle", "triangles") + ", " +
          Counted(long(f.materials.size()), "material", "materials") + "\n";
  if (f.writtenByTarnwick) text += "  written by tarnwick's import: an export keeps it in place\n";
  // Each object takes a line of its own: of 25 objects, 20 are written, followed by "5 more
  // objects". The totals above and the export line still cover all of them.
  for (size_t i = 0; i < f.objects.size() && i < kShownObjects; ++i) {
    text += "  " + ObjectText(f.objects[i], f.leastPlanes) + "\n";
  }
  if (f.objects.size() > kShownObjects) {
    text += "  " + Thousands(long(f.objects.size() - kShownObjects)) + " more objects\n";
  }
  std::vector<std::string> made;
  if (convex > 0) made.push_back(Thousands(convex) + " convex");
  if (prisms > 0) made.push_back(Counted(prisms, "face prism", "face prisms"));
  // Each face prism is one brush, so a convex shell and a concave one of 20 triangles give "21
  // brushes (1 convex, 20 face prisms)". The count is that of an export without --split-concave.
  // It is written even at 0, unlike the patches and left-out entries after it.
  std::vector<std::string> exported = {Counted(convex + prisms, "brush", "brushes") +
                                       (made.empty() ? "" : " (" + Joined(made) + ")")};
  if (patches > 0) exported.push_back(Counted(patches, "patch", "patches"));
  if (leftOut > 0) exported.push_back(Counted(leftOut, "object", "objects") + " left out");
  text += "  export: " + Joined(exported) + "\n  materials: ";
  text += f.materials.empty()
              ? std::string("none")
              : Listed(f.materials, kShownMaterials, ", ",
                       [](const std::pair<std::string, std::string>& m) {
                         return m.first + " (" + (m.second.empty() ? "no image" : m.second) + ")";
                       });
  text += "\n  bounds: ";
  text += f.bounds ? BoxText(*f.bounds) : std::string("none, no vertices");
  text += "\n";
  // Tests whether there is a median, not whether it is above zero. The text rounds it, so 0.0004
  // shows as 0, while the JSON has the full value.
  if (f.medianEdge) text += "  median edge: " + Number(*f.medianEdge) + "\n";
  if (!f.scaleAdvice.empty()) text += "  warning: " + f.scaleAdvice + "\n";
  for (const std::string& w : f.warnings) text += "  warning: " + w + "\n";
  return text;
}

nlohmann::ordered_json MeshJson(std::string_view file, const MeshFacts& f) {
  Json objects = Json::array();
  for (const ObjectFacts& o : f.objects) {
    Json parts = Json::array();
    for (const Foresight& p : o.parts) {
      Json part = {{"outcome", OutcomeName(p.outcome)}};
      if (p.outcome == Outcome::kConvexBrush) part["planes"] = p.planes;
      if (p.facePrisms > 0) part["facePrisms"] = p.facePrisms;
      // splitPieces is written for a concave part even at 0; with no splitWhyNot beside it, that 0
      // means no cut was tried, as for a skin. Other outcomes have neither key.
      if (p.outcome == Outcome::kConcave) {
        part["splitPieces"] = p.splitPieces;
        if (!p.splitWhyNot.empty()) part["splitWhyNot"] = p.splitWhyNot;
      }
      parts.push_back(std::move(part));
    }
    objects.push_back({{"name", o.name},
                       {"type", o.skin ? "skin" : "mesh"},
                       {"triangles", o.triangles},
                       {"texture", o.texture},
                       {"export", std::move(parts)}});
  }
  Json materials = Json::array();
  for (const auto& [name, image] : f.materials) {
    // A material without an image gets null, not an empty path. Both branches are made Json
    // because null and a string have no common type for the conditional.
    materials.push_back({{"name", name}, {"image", image.empty() ? Json(nullptr) : Json(image)}});
  }
  return Json{{"file", file},
              {"kind", "mesh"},
              {"writtenByTarnwick", f.writtenByTarnwick},
              {"objects", std::move(objects)},
              {"materials", std::move(materials)},
              {"bounds", BoxJson(f.bounds)},
              {"medianEdge", f.medianEdge ? Json(*f.medianEdge) : Json(nullptr)},
              {"leastPlanes", f.leastPlanes},
              {"scaleAdvice", f.scaleAdvice},
              {"warnings", f.warnings}};
}

}  // namespace tarnwick::inspect
