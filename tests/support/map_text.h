// Brush blocks as .map text, for the importer's tests and benchmarks.
#pragma once

#include <string>

// The six plane lines of the box lo..hi (corners as "x y z" numbers), ordered
// so that each plane's outward normal is along (P2 - P1) x (P2 - P3), each
// with the texture and what follows it: x and y offsets, rotation, x and y
// scales.
std::string BoxPlaneLines(float lo, float hi, const std::string& texture = "common/caulk",
                          const std::string& projection = "0 0 0 0.5 0.5");
// "// brush N", "{", the box's plane lines, "}".
std::string BoxBrush(int number, float lo, float hi, const std::string& texture = "common/caulk");
// Writes text to path as it is.
void WriteText(const std::string& path, const std::string& text);

// The brush markers of a file's world entity, counted the plain way: lines
// beginning "// brush" in any case of letters, up to the first line naming an
// entity once markers have begun, at most 5001. Well-formed files hold no
// marker or entity line inside a brush block, so this is what the importer's
// scan must report.
int WorldBrushes(const std::string& path);
