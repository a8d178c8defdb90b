// Our own writers of the plain mesh formats: OBJ with its MTL, binary PLY and
// binary STL. assimp's exporters copy the whole scene, run post-processing
// steps on the copy and format every number through an ostream; these write
// the host's vertices straight from the scene with locale-free shortest
// round-trip numbers, so that reading the file gives back the very floats.
//
// What they write is what assimp's exporters wrote before: OBJ keeps one
// group per object with its material, its vertex normals and its diffuse
// image in the MTL, each distinct position and normal listed once; PLY and STL keep no objects apart and list the objects
// grouped by material, normals-less ones first within a material, in scene
// order; an STL facet's normal is the normalised sum of its corners' vertex
// normals (its winding's normal where there are none).
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "written_scene.h"

namespace tarnwick {

enum class PlainFormat { kObj, kPly, kStl };

// Writes scene to path (and an OBJ's material library beside it, named for
// path with the extension .mtl). Every file is written under a temporary name
// and renamed into place only when all were written. Throws a CommandError
// naming the file that could not be written, and a usage error when the
// material library would be written over one of inputs.
void WritePlainFile(const std::string& path, PlainFormat format, bool yUp,
                    const WrittenScene& scene, const std::vector<std::string>& inputs);

// The shortest text that reads back as value ("-1656", "0.89442718",
// "1e-05"), in any locale, at out; returns the end. out must have room
// for kFloatTextMax characters.
constexpr size_t kFloatTextMax = 16;
char* FloatText(char* out, float value);

}  // namespace tarnwick
