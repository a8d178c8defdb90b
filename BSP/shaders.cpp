// The shader script scanner: reads the game's scripts/*.shader files into
// ShaderTable, pairing each shader's name with the path of its editor image,
// and the table's lookup by texture name, answered from a hash index that
// AddShader keeps in step with the table.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "shaders.h"
#include "text.h"
#include "textreader.h"

namespace {

const char EditorImageKey[] = "qer_editorimage ";
const char TexturesPrefix[] = "textures/";

// Copies at most limit characters of src, fewer when src ends first, and
// never more than size - 1: the buffers are filled with cutting.
void CopyCut(char* dst, int size, const char* src, int limit) {
  if (limit > size - 1) limit = size - 1;
  int n = 0;
  while (n < limit && src[n] != '\0') {
    dst[n] = src[n];
    ++n;
  }
  dst[n] = '\0';
}

char FoldAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameIgnoringCase(const char* a, const char* b) {
  while (*a != '\0' && FoldAscii(*a) == FoldAscii(*b)) {
    ++a;
    ++b;
  }
  return FoldAscii(*a) == FoldAscii(*b);
}

// ------------------------------------------------------------ the index
//
// Open addressing with linear probing. A full table of 10000 names fills
// under a third of the slots, so chains stay short. Each slot holds the
// index of the first entry with its case-folded name, plus one (0 is an
// empty slot), and that name's hash, which spares most name comparisons.
constexpr int IndexSize = 32768;
constexpr unsigned IndexMask = IndexSize - 1;
static_assert(IndexSize > 3 * MaxShaders, "the index must stay sparse");

int IndexSlot[IndexSize];
unsigned IndexHash[IndexSize];
// The ShaderTable.count the index was built for. The count is a plain global
// that other code may set (to 0 above all); when it differs from this, the
// index is rebuilt before it answers, so it never names an entry at or beyond
// the count.
int IndexedCount = 0;

void ClearIndex() {
  std::memset(IndexSlot, 0, sizeof IndexSlot);
  IndexedCount = 0;
}

// Files entry i under its name unless an earlier entry holds that name.
void IndexEntry(int i) {
  const char* name = ShaderTable.entries[i].name;
  const unsigned h = FoldedHash(name);
  unsigned slot = h & IndexMask;
  while (IndexSlot[slot] != 0) {
    if (IndexHash[slot] == h &&
        SameIgnoringCase(ShaderTable.entries[IndexSlot[slot] - 1].name, name))
      return;
    slot = (slot + 1) & IndexMask;
  }
  IndexSlot[slot] = i + 1;
  IndexHash[slot] = h;
}

void SyncIndex() {
  if (IndexedCount == ShaderTable.count) return;
  const int count = ShaderTable.count;
  int n = count < 0 ? 0 : count;
  if (n > MaxShaders) n = MaxShaders;
  ClearIndex();
  for (int i = 0; i < n; ++i) IndexEntry(i);
  IndexedCount = count;
}

int IndexFind(const char* name) {
  const unsigned h = FoldedHash(name);
  unsigned slot = h & IndexMask;
  while (IndexSlot[slot] != 0) {
    const int i = IndexSlot[slot] - 1;
    if (IndexHash[slot] == h && SameIgnoringCase(ShaderTable.entries[i].name, name)) return i;
    slot = (slot + 1) & IndexMask;
  }
  return -1;
}

// ------------------------------------------------------- script reading

// Static, as the plugin's working buffers are: one script is read at a time.
TextReader Script;
char Line[LineSize];
char NameLine[ShaderNameLineSize];
char BlockText[ShaderBlockSize];
char CollapsedText[ShaderBlockSize];

}  // namespace

unsigned FoldedHash(const char* s) {
  unsigned h = 2166136261u;
  for (; *s != '\0'; ++s) {
    h ^= static_cast<unsigned>(static_cast<unsigned char>(FoldAscii(*s)));
    h *= 16777619u;
  }
  return h;
}

void LoadShaders() {
  ShaderTable.count = 0;
  ClearIndex();
  const int files = ScanShaderScripts();
  char text[128];
  PrintText(text, sizeof text, "Processed %d shaders\nLoaded %d textures/shaders", files,
            ShaderTable.count);
  MessageBoxA(nullptr, text, "Load Textures/Shaders", MB_OK | MB_ICONINFORMATION);
}

int ScanShaderScripts() {
  // GameBasePath is printed with a precision so that even a buffer filled to
  // its last byte without a terminator is not read past.
  char pattern[ShaderTextSize];
  PrintText(pattern, sizeof pattern, "%.259sscripts/*.shader", GameBasePath);
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(pattern, &found);
  if (search == INVALID_HANDLE_VALUE) return 0;
  int files = 0;
  do {
    char path[ShaderTextSize];
    PrintText(path, sizeof path, "%.259sscripts/%.*s", GameBasePath,
              static_cast<int>(sizeof found.cFileName) - 1, found.cFileName);
    ParseShaderFile(path);
    ++files;
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return files;
}

void ParseShaderFile(const char* path) {
  if (path == nullptr || !TextOpen(&Script, path)) return;
  NameLine[0] = '\0';
  BlockText[0] = '\0';
  int textLength = 0;
  bool inBlock = false;
  int depth = 0;

  // Braces, comments and blank lines count only in the first column; a line
  // longer than the buffer comes in pieces, each judged by its own first
  // character.
  while (TextReadLine(&Script, Line)) {
    const char first = Line[0];
    if (first == '\n' || first == '/') continue;

    const int length = static_cast<int>(std::strlen(Line));
    const bool append = first == '{' || inBlock;
    if (first == '{') {
      inBlock = true;
      ++depth;
    }
    if (append) {
      // A line that does not fit whole is dropped from the text.
      if (length + textLength < ShaderBlockSize) {
        std::memcpy(BlockText + textLength, Line, static_cast<size_t>(length) + 1);
        textLength += length;
      }
    } else {
      CopyCut(NameLine, sizeof NameLine, Line, ShaderNameLineSize - 1);
    }

    if (first == '}' && --depth == 0) {
      ResolveShaderImage(NameLine, BlockText);
      inBlock = false;
      BlockText[0] = '\0';
      textLength = 0;
    }
  }
  TextClose(&Script);
}

void ResolveShaderImage(const char* nameLine, const char* blockText) {
  if (nameLine == nullptr || nameLine[0] == '\0') return;
  if (blockText == nullptr) blockText = "";
  // The name line less its last character: its line feed, or the last one
  // kept of a longer line.
  char name[ShaderTextSize];
  CopyCut(name, sizeof name, nameLine, static_cast<int>(std::strlen(nameLine)) - 1);
  if (name[0] == '\0') return;

  // Each run of spaces becomes one, so that any number of spaces may part
  // the key from the image name; tabs stay as they are and part nothing.
  int n = 0;
  char previous = '\0';
  for (const char* p = blockText; *p != '\0' && n < ShaderBlockSize - 1; ++p) {
    const char c = *p;
    if (!(c == ' ' && previous == ' ')) CollapsedText[n++] = c;
    previous = c;
  }
  CollapsedText[n] = '\0';

  // The image name is the rest of the key's line. One longer than 255
  // characters is cut, and so is a path longer than 259: an entry is kept
  // rather than lost, and its image then fails to load where it is used.
  char image[ShaderNameLineSize];
  image[0] = '\0';
  if (const char* key = std::strstr(CollapsedText, EditorImageKey)) {
    const char* rest = key + sizeof EditorImageKey - 1;
    int k = 0;
    while (k < ShaderNameLineSize - 1 && rest[k] != '\0' && rest[k] != '\n') {
      image[k] = rest[k];
      ++k;
    }
    image[k] = '\0';
  }

  char path[ShaderTextSize];
  if (image[0] != '\0') {
    PrintText(path, sizeof path, "%.259s%s", GameBasePath, image);
  } else {
    PrintText(path, sizeof path, "%.259s%s.tga", GameBasePath, name);
  }
  AddShader(name, path);
}

void AddShader(const char* name, const char* image) {
  SyncIndex();
  const int i = ShaderTable.count;
  if (i < 0 || i >= MaxShaders) return;
  ShaderEntry& entry = ShaderTable.entries[i];
  CopyCut(entry.name, ShaderTextSize, name != nullptr ? name : "", ShaderTextSize - 1);
  CopyCut(entry.image, ShaderTextSize, image != nullptr ? image : "", ShaderTextSize - 1);
  ShaderTable.count = i + 1;
  IndexEntry(i);
  IndexedCount = ShaderTable.count;
}

int FindShader(const char* textureName) {
  // Without shaders (no game folder) nothing is found: no name is hashed.
  if (textureName == nullptr || ShaderTable.count <= 0) return -1;
  SyncIndex();
  const int found = IndexFind(textureName);
  if (found >= 0) return found;
  char prefixed[ShaderTextSize];
  // Built by hand rather than printed: most lookups of .map names come here.
  constexpr int prefixLength = sizeof TexturesPrefix - 1;
  std::memcpy(prefixed, TexturesPrefix, prefixLength);
  CopyCut(prefixed + prefixLength, ShaderTextSize - prefixLength, textureName, ShaderTextSize);
  return IndexFind(prefixed);
}
