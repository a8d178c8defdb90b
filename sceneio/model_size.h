// How big the loaded model is, measured for the command's advice: the map
// compiler deletes face edges shorter than a tenth of a unit, and with them,
// silently, most brushes of a model made a few units across.
#pragma once

#include <optional>
#include <string>

namespace tarnwick {

// Edges shorter than this are deleted by the map compiler (q3map2).
constexpr double kShortestKeptEdge = 0.1;

// The median length of the face edges of every mesh and skin in the scene,
// each face's three edges counted. Edges of no length or with a coordinate
// that is not finite tell nothing of the size and are left out; nothing when
// no edge is left.
std::optional<double> MedianEdgeLength();

// One line of warning, without "tarnwick: warning: " and line end, when the median
// edge is under kShortestKeptEdge: the --scale, a power of two, that brings
// it to between 2 and 4 units. Empty otherwise.
std::string SmallModelAdvice(std::optional<double> medianEdge);

}  // namespace tarnwick
