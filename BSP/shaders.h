// The table of the game's shaders, each with the image the editor shows for
// it, and the game's folder below which the scripts and images lie.
#pragma once

constexpr int MaxShaders = 10000;
constexpr int ShaderTextSize = 260;

struct ShaderEntry {
  char name[ShaderTextSize];
  char image[ShaderTextSize];
};

struct ShaderTableType {
  ShaderEntry entries[MaxShaders];
  int count;
};

extern ShaderTableType ShaderTable;
extern char GameBasePath[ShaderTextSize];
