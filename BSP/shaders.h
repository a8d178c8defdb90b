// The table of the game's shaders, each with the image the editor shows for
// it, and the game's folder below which the scripts and images lie; the scan
// of the game's shader scripts that fills the table, and the lookup of a
// face's texture name in it.
#pragma once

constexpr int MaxShaders = 10000;
constexpr int ShaderTextSize = 260;
// One shader block's text holds at most ShaderBlockSize - 1 characters.
constexpr int ShaderBlockSize = 10000;
// The name line and the image name after the key keep at most 255 characters.
constexpr int ShaderNameLineSize = 256;

struct ShaderEntry {
  char name[ShaderTextSize];
  char image[ShaderTextSize];
};

struct ShaderTableType {
  ShaderEntry entries[MaxShaders];
  int count;
};

extern ShaderTableType ShaderTable;
// The game's folder with its trailing slash; every path the scan builds starts
// with its current value.
extern char GameBasePath[ShaderTextSize];

// Empties ShaderTable, rebuilds it from every scripts/*.shader file below
// GameBasePath and shows the user how many files and entries there were.
void LoadShaders();

// Reads every scripts/*.shader file below GameBasePath into ShaderTable, in
// the order the file search reports them. The number of files reported,
// those that could not be opened included.
int ScanShaderScripts();

// Adds one entry for each shader block of the script at path whose braces in
// the first column balance. A file that cannot be opened adds nothing.
void ParseShaderFile(const char* path);

// Adds the entry of one shader: nameLine is the line its name was read from
// (its last character, the line feed, is dropped), blockText the text of its
// block, searched for the editor image key. Adds nothing when no name line
// was read (nameLine empty) or the name comes out empty.
void ResolveShaderImage(const char* nameLine, const char* blockText);

// Appends an entry, both strings cut to ShaderTextSize - 1 characters; drops
// it silently when the table is full.
void AddShader(const char* name, const char* image);

// The index in ShaderTable of the first entry whose name equals textureName,
// ignoring the case of ASCII letters; failing that, of the first entry named
// "textures/" followed by textureName (the prefix that .map files leave out);
// -1 when neither is there. Answers from an index kept by AddShader and
// rebuilt whenever ShaderTable.count is not the count it was built for, so
// entries should be added through AddShader: an entry rewritten in place
// while the count stays the same is not seen.
int FindShader(const char* textureName);

// FNV-1a over the name with its ASCII letters folded to lower case, so that
// names equal but for the case of their letters hash alike.
unsigned FoldedHash(const char* s);
