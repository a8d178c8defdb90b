// Loading the plugin library and finding its classes; see plugin_host.h.
#include "plugin_host.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "command_error.h"
#include "win32_host.h"

namespace tarnwick {

namespace {

#ifdef _WIN32
constexpr const char* kPluginFileName = "Tarnwick.dll";
#else
constexpr const char* kPluginFileName = "libTarnwick.so";
#endif

// The entry points are plain C functions; dlsym hands them out as void*.
template <typename Function>
Function EntryPoint(HMODULE module, const char* name, const std::string& path) {
  // The message is built from path, so the caller passes the same path it loaded module from.
  void* address = win32::GetProcAddressStub(module, name);
  if (address == nullptr) {
    // The throw leaves the PluginLibrary constructor before the object is complete, so its
    // destructor won't run. The module has to be released here or it would stay loaded.
    win32::FreeLibraryStub(module);
    throw Failure(Quoted(path) + " is not a Tarnwick plugin: it has no " + name);
  }
  // Nothing checks Function against the exported function's real signature. The type each caller
  // names must match what the plugin defines.
  return reinterpret_cast<Function>(address);
}

// The loader's reason names the library again ("cannot load P: P: ..."); the
// message names it once already.
std::string WithoutPath(std::string reason, const std::string& path) {
  // The order matters, as each prefix is tried once at the front. "cannot load P: P: no such file"
  // first loses "cannot load P: ", which brings the second "P: " to the front, and ends as "no
  // such file". Tried the other way round, "P: " would not match yet and would be left in.
  for (const std::string& prefix : {"cannot load " + path + ": ", path + ": "}) {
    if (reason.starts_with(prefix)) reason.erase(0, prefix.size());
  }
  // Empty when the loader gave no reason, or when the reason was nothing but the prefixes.
  return reason.empty() ? "no reason given" : reason;
}

// Building a std::string from a null pointer is undefined, so a null from the plugin becomes an
// empty string.
std::string Text(const char* text) {
  return text != nullptr ? text : "";
}

// Name and extensions: the two plugin bases declare the same three queries.
template <typename Plugin>
void Describe(Plugin* plugin, PluginClass& out) {
  out.name = Text(plugin->Name());
  // A count of zero or less leaves the list of extensions empty.
  const int count = plugin->NumExt();
  for (int i = 0; i < count; ++i) out.extensions.push_back(Text(plugin->Ext(i)));
}

}  // namespace

std::string DefaultPluginPath() {
  std::error_code error;
  // The overload with an error_code reports a missing link, as on a system without /proc, instead
  // of throwing.
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return kPluginFileName;  // then the loader searches its usual places
  return (program.parent_path() / kPluginFileName).string();
}

const char* PluginTypeWord(int type) {
  switch (type) {
    case PluginTypeImporter:
      return "importer";
    case PluginTypeExporter:
      return "exporter";
    default:
      return "unknown";
  }
}

// The parameter is moved from at once, so the body has to use path_ throughout.
PluginLibrary::PluginLibrary(std::string path) : path_(std::move(path)) {
  std::string reason;
  module_ = win32::LoadLibraryStub(path_, &reason);
  if (module_ == nullptr) {
    throw Failure("cannot load the plugin " + Quoted(path_) + ": " + WithoutPath(reason, path_));
  }
  // Each lookup either gives a non-null pointer or throws, so in a finished object all four can be
  // called without a check.
  numberClasses_ = EntryPoint<int (*)()>(module_, "LibNumberClasses", path_);
  classDesc_ = EntryPoint<void* (*)(int)>(module_, "LibClassDesc", path_);
  type_ = EntryPoint<int (*)(int)>(module_, "LibType", path_);
  version_ = EntryPoint<int (*)()>(module_, "LibVersion", path_);
}

PluginLibrary::~PluginLibrary() {
  // Function pointers and plugin objects obtained from the library belong to it, so references
  // from Exporter and Importer must not be used after this.
  if (module_ != nullptr) win32::FreeLibraryStub(module_);
}

int PluginLibrary::Version() const {
  return version_();
}

// Each index gets an entry, even one with a null object or an unknown type. Those keep an empty
// name and no extensions, so an entry's position always equals its index.
std::vector<PluginClass> PluginLibrary::Classes() const {
  std::vector<PluginClass> classes;
  const int count = numberClasses_();
  for (int i = 0; i < count; ++i) {
    PluginClass entry;
    entry.index = i;
    entry.type = type_(i);
    // LibClassDesc hands out the object as its plugin base, so the cast
    // back must name exactly that base.
    void* object = classDesc_(i);
    if (object != nullptr && entry.type == PluginTypeExporter) {
      Describe(static_cast<cexportplugin*>(object), entry);
    } else if (object != nullptr && entry.type == PluginTypeImporter) {
      Describe(static_cast<cimportplugin*>(object), entry);
    }
    classes.push_back(std::move(entry));
  }
  return classes;
}

// An index of the right type whose object is null is passed over: with exporters at 0 (null) and
// 2, the object at 2 is returned. The result is therefore never null, which lets Exporter and
// Importer dereference it. The caller must cast it to the base that belongs to type; word only
// fills the message.
void* PluginLibrary::FirstOfType(int type, const char* word) const {
  const int count = numberClasses_();
  for (int i = 0; i < count; ++i) {
    if (type_(i) != type) continue;
    if (void* object = classDesc_(i)) return object;
  }
  throw Failure("the plugin " + Quoted(path_) + " has no " + word + " class");
}

cexportplugin& PluginLibrary::Exporter() const {
  return *static_cast<cexportplugin*>(FirstOfType(PluginTypeExporter, "exporter"));
}

cimportplugin& PluginLibrary::Importer() const {
  return *static_cast<cimportplugin*>(FirstOfType(PluginTypeImporter, "importer"));
}

// A refusal comes back as 0 rather than as an exception, so the caller has to look at the result.
// Only a missing entry point throws.
int PluginLibrary::SetGameDirectory(const std::string& folder) const {
  constexpr const char* kName = "LibSetGameDirectory";
  void* address = win32::GetProcAddressStub(module_, kName);
  if (address == nullptr) {
    throw Failure("the plugin " + Quoted(path_) + " cannot be given a game folder: it has no " +
                  kName);
  }
  return reinterpret_cast<int (*)(const char*)>(address)(folder.c_str());
}

// Unlike the setters below, this one has no value that passes when the entry point is missing:
// even TextureMappingOff throws then.
void PluginLibrary::SetTextureMapping(int mode) const {
  constexpr const char* kName = "LibSetTextureMapping";
  void* address = win32::GetProcAddressStub(module_, kName);
  if (address == nullptr) {
    throw Failure("the plugin " + Quoted(path_) + " cannot map textures: it has no " + kName +
                  " (--no-texture-mapping imports without)");
  }
  if (reinterpret_cast<int (*)(int)>(address)(mode) == 0) {
    throw Failure("the plugin " + Quoted(path_) + " refused texture mapping mode " +
                  std::to_string(mode));
  }
}

void PluginLibrary::SetConvexBrushTextures(bool on) const {
  constexpr const char* kName = "LibSetConvexBrushTextures";
  void* address = win32::GetProcAddressStub(module_, kName);
  if (address == nullptr) {
    // A library without the entry point has nothing to turn off, so only a request to turn it on
    // fails.
    if (!on) return;
    throw Failure("the plugin " + Quoted(path_) +
                  " cannot give convex brushes their texture: it has no " + kName);
  }
  reinterpret_cast<int (*)(int)>(address)(on ? 1 : 0);
}

void PluginLibrary::SetKeepPosition(bool on) const {
  constexpr const char* kName = "LibSetKeepPosition";
  void* address = win32::GetProcAddressStub(module_, kName);
  if (address == nullptr) {
    if (!on) return;
    throw Failure("the plugin " + Quoted(path_) +
                  " cannot leave the meshes where they are: it has no " + kName);
  }
  reinterpret_cast<int (*)(int)>(address)(on ? 1 : 0);
}

void PluginLibrary::SetFaceTextures(int mode) const {
  constexpr const char* kName = "LibSetFaceTextures";
  void* address = win32::GetProcAddressStub(module_, kName);
  if (address == nullptr) {
    if (mode == 0) return;
    throw Failure("the plugin " + Quoted(path_) + " cannot give faces their textures: it has no " +
                  kName);
  }
  // Once the entry point exists, mode 0 is passed on too, and an answer of 0 throws for it as for
  // the other modes.
  if (reinterpret_cast<int (*)(int)>(address)(mode) == 0) {
    throw Failure("the plugin " + Quoted(path_) + " refused face texture mode " +
                  std::to_string(mode));
  }
}

void PluginLibrary::SetSolidShells(bool on) const {
  constexpr const char* kName = "LibSetSolidShells";
  void* address = win32::GetProcAddressStub(module_, kName);
  if (address == nullptr) {
    if (!on) return;
    throw Failure("the plugin " + Quoted(path_) + " cannot take meshes as solids: it has no " +
                  kName);
  }
  reinterpret_cast<int (*)(int)>(address)(on ? 1 : 0);
}

// This only looks the name up and calls nothing, so asking leaves the plugin's setting as it was.
bool PluginLibrary::HasSolidShells() const {
  return win32::GetProcAddressStub(module_, "LibSetSolidShells") != nullptr;
}

int PluginLibrary::FaceTextureCount(int kind) const {
  void* address = win32::GetProcAddressStub(module_, "LibFaceTextureCount");
  // The caller can't tell this 0 from a real count of zero. A -1 for an unknown kind comes only
  // from the plugin itself.
  if (address == nullptr) return 0;
  return reinterpret_cast<int (*)(int)>(address)(kind);
}

}  // namespace tarnwick
