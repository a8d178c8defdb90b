// Running the tarnwick program and reading its .map and mesh output; see
// cli_harness.h.
#include "cli_harness.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <assimp/cimport.h>
#include <assimp/material.h>
#include <assimp/scene.h>

// Spawns a program with both its outputs captured, and turns the .map text and mesh files it
// leaves into plain structures a test can measure. RunTarnwick makes the channels, starts the
// child, lets SignalWhen interrupt it if asked, drains both outputs and only then reaps it.
// ParseBrushes supplies the brushes that BoundsOf and InwardPlane examine; ReadMeshFile goes
// through LoadAssimp and AddObjects to objects that WindingNormal and SignedVolume measure.
// Failing system calls throw, while malformed map lines become test failures and an unreadable
// mesh fills MeshFile::error. The table of assimp functions is the one state kept between calls.
extern char** environ;

namespace cli_test {

namespace fs = std::filesystem;

fs::path TarnwickPath() {
  return fs::path(TARNWICK_BIN_DIR) / "tarnwick";
}
fs::path ExamplesDir() {
  return fs::path(TARNWICK_SOURCE_DIR) / "examples";
}

std::string Example(const char* name) {
  return (ExamplesDir() / name).string();
}
fs::path FixturesDir() {
  return fs::path(TARNWICK_FIXTURES) / "cli";
}
fs::path AssimpModels() {
  return "/usr/share/assimp/models";
}

namespace {

// Reads errno, so it has to be called before anything else can change it.
[[noreturn]] void Fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

// Both ends of a pipe, or of a pseudo-terminal (master to read, slave for the child).
struct Channel {
  int read = -1;
  int write = -1;
};

Channel MakePipe() {
  int fds[2];
  // Close-on-exec keeps the original ends out of the child, which gets only the copies that dup2
  // puts on its stdout and stderr.
  if (pipe2(fds, O_CLOEXEC) != 0) Fail("pipe2");
  return {fds[0], fds[1]};
}

Channel MakeTerminal() {
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  // The slave can be opened only after grantpt and unlockpt have succeeded on the master.
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) Fail("posix_openpt");
  const char* name = ptsname(master);
  if (name == nullptr) Fail("ptsname");
  // O_NOCTTY keeps the new terminal from becoming the test process's controlling terminal. Opened
  // here, the slave can be handed over and closed just as a pipe's write end is.
  const int slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave < 0) Fail("open pty");
  return {master, slave};
}

// Reads both outputs until each is closed; a terminal's master reports EIO
// once the child has gone.
void Drain(int outFd, int errFd, std::string& out, std::string& err) {
  // Both are polled together: reading one to its end first could deadlock with a child blocked on
  // the other, full one.
  pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
  std::string* sinks[2] = {&out, &err};
  int open = 2;
  while (open > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      Fail("poll");
    }
    for (int i = 0; i < 2; ++i) {
      // Any event counts, not just POLLIN, since a closed writer with no data left may show as
      // POLLHUP alone; the read then tells the end.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        // poll skips negative descriptors, so this takes the finished output out of the loop. The
        // descriptor itself stays open for RunTarnwick to close.
        fds[i].fd = -1;
        --open;
      }
    }
  }
}

// Waits, without reaping the child, until the condition holds, then sends
// the signal; a child that ends first is left to the caller's wait.
void SignalWhen(pid_t pid, int signal, const std::function<bool()>& when) {
  // 6000 tries with a pause of 10 ms make about 60 seconds, plus the time the condition itself
  // takes.
  for (int tries = 0; tries < 6000; ++tries) {
    siginfo_t info{};
    // WNOWAIT leaves an ended child unreaped, so its pid cannot pass to another process before the
    // kill, and waitpid still gets its status. With WNOHANG the call also succeeds when nothing
    // has ended, hence the zeroed info and the check of si_pid.
    if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == pid) {
      return;
    }
    // An empty condition means the signal goes out at once.
    if (!when || when()) {
      kill(pid, signal);
      return;
    }
    usleep(10'000);
  }
  // This does not end the run: the caller goes on to drain the output until the child closes it by
  // itself.
  ADD_FAILURE() << "the moment to send signal " << signal << " never came";
}

}  // namespace

RunResult RunTarnwick(const std::vector<std::string>& args, const RunOptions& options) {
  const std::string program =
      options.program.empty() ? TarnwickPath().string() : options.program.string();
  // The pointers lead into program and args, which both outlive the spawn.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  Channel out = MakePipe();
  Channel err = options.stderrTerminal ? MakeTerminal() : MakePipe();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // A program that reads its input meets the end of file instead of waiting on the tester's
  // terminal.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out.write, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err.write, STDERR_FILENO);
  if (!options.cwd.empty()) {
    // The folder changes in the child alone; the test process stays where it is.
    posix_spawn_file_actions_addchdir_np(&actions, options.cwd.c_str());
  }
  std::vector<char*> env;
  for (char** entry = environ; *entry != nullptr; ++entry) env.push_back(*entry);
  for (const std::string& entry : options.env) env.push_back(const_cast<char*>(entry.c_str()));
  env.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawn returns its error number, which is why errno is set from it below before Fail. It
  // does not search PATH.
  const int spawned =
      posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its write ends before draining: while it held them, the outputs would
  // never reach their end.
  close(out.write);
  close(err.write);
  if (spawned != 0) {
    close(out.read);
    close(err.read);
    errno = spawned;
    Fail("posix_spawn " + program);
  }

  if (options.signal != 0) SignalWhen(pid, options.signal, options.signalWhen);
  RunResult result;
  Drain(out.read, err.read, result.out, result.err);
  close(out.read);
  close(err.read);
  int wait = 0;
  // Reaping comes after the drain, because a child blocked on a full pipe could not exit while the
  // parent waited here.
  while (waitpid(pid, &wait, 0) < 0) {
    if (errno != EINTR) Fail("waitpid");
  }
  // An exit with 2 gives 2; a death by SIGTERM, signal 15, gives 143.
  result.status = WIFEXITED(wait) ? WEXITSTATUS(wait) : 128 + WTERMSIG(wait);
  return result;
}

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "tarnwick-cli-XXXXXX").string();
  // mkdtemp replaces the six X's in place, so the pattern must be a writable string.
  if (mkdtemp(pattern.data()) == nullptr) Fail("mkdtemp");
  path_ = pattern;
}

TempDir::~TempDir() {
  // The overload with an error code keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

// A file that cannot be opened gives "", the same as an empty one.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

size_t CountOf(const std::string& text, const std::string& what) {
  size_t count = 0;
  // Stepping by one character counts overlapping matches too: "aa" is found twice in "aaa".
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
    ++count;
  }
  return count;
}

namespace {

// Reads "( 64 1 0 ) ( 64 0 0 ) ( 64 0 1 ) base/floor 0 0 ..." as three points and a texture,
// ignoring the rest. Blanks must part the brackets from the numbers: "(64" is not taken for a
// bracket. On false the plane may be half filled.
bool ParsePlane(const std::string& line, MapPlane& plane) {
  std::istringstream in(line);
  for (Vec3& point : plane.points) {
    std::string open, close;
    in >> open >> point[0] >> point[1] >> point[2] >> close;
    if (!in || open != "(" || close != ")") return false;
  }
  in >> plane.texture;
  return static_cast<bool>(in);
}

}  // namespace

std::vector<MapBrush> ParseBrushes(const std::string& text) {
  std::vector<MapBrush> brushes;
  std::istringstream in(text);
  std::string line;
  // Depth tells what a line may be: 1 is inside an entity, 2 inside a brush. A blank line is out
  // of place at any depth.
  int depth = 0;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    // Without this, a file with CR LF ends would match no brace.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line == "{") {
      if (++depth == 2) brushes.emplace_back();
    } else if (line == "}") {
      --depth;
    } else if (depth == 2 && line.starts_with("(")) {
      MapPlane plane;
      if (ParsePlane(line, plane)) {
        brushes.back().planes.push_back(plane);
      } else {
        ADD_FAILURE() << "line " << number << " is no plane: " << line;
      }
    } else if (!(depth == 1 && (line.starts_with("//") || line.starts_with("\"")))) {
      ADD_FAILURE() << "line " << number << " is out of place: " << line;
    }
  }
  EXPECT_EQ(depth, 0) << "unbalanced braces";
  return brushes;
}

// Measures the three points written for each plane, not the solid the planes enclose. The plane (
// 64 1 0 ) ( 64 0 0 ) ( 64 0 1 ) adds only y from 0 to 1, however far its face reaches, so the
// result is the brush's size only when the points span it.
Box BoundsOf(const MapBrush& brush) {
  // The box starts inside out, so the first point sets both ends; a brush without planes keeps it
  // that way.
  Box box{{HUGE_VAL, HUGE_VAL, HUGE_VAL}, {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL}};
  for (const MapPlane& plane : brush.planes) {
    for (const Vec3& p : plane.points) {
      for (int k = 0; k < 3; ++k) {
        box.min[k] = std::min(box.min[k], p[k]);
        box.max[k] = std::max(box.max[k], p[k]);
      }
    }
  }
  return box;
}

Box BoundsOf(const std::vector<MapBrush>& brushes) {
  Box box{{HUGE_VAL, HUGE_VAL, HUGE_VAL}, {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL}};
  for (const MapBrush& brush : brushes) {
    // A brush without planes gives an inside-out box, which changes neither end here.
    const Box one = BoundsOf(brush);
    for (int k = 0; k < 3; ++k) {
      box.min[k] = std::min(box.min[k], one.min[k]);
      box.max[k] = std::max(box.max[k], one.max[k]);
    }
  }
  return box;
}

std::string InwardPlane(const MapBrush& brush) {
  for (size_t i = 0; i < brush.planes.size(); ++i) {
    const auto& [a, b, c] = brush.planes[i].points;
    const Vec3 u = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const Vec3 w = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    // For ( 64 1 0 ) ( 64 0 0 ) ( 64 0 1 ), u is (0, -1, 1) and w is (0, -1, 0), so n is (1, 0,
    // 0): outward for a box that ends at x = 64.
    const Vec3 n = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2],
                    u[0] * w[1] - u[1] * w[0]};
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // Three points on one line have no normal; this also guards the division below.
    if (length == 0) return "plane " + std::to_string(i) + " has no normal";
    for (const MapPlane& other : brush.planes) {
      for (const Vec3& q : other.points) {
        // Dividing by the length gives map units, so the tolerance does not depend on how far
        // apart the plane's points are.
        const double distance =
            (n[0] * (q[0] - a[0]) + n[1] * (q[1] - a[1]) + n[2] * (q[2] - a[2])) / length;
        // The file prints six decimals.
        if (distance > 1e-3) {
          std::ostringstream why;
          why << "plane " << i << " has a point of the brush " << distance << " in front of it";
          return why.str();
        }
      }
    }
  }
  return "";
}

namespace {

// The few functions of assimp's C interface that reading a file takes, from
// the installed library. Its declarations give the types; nothing is linked.
struct AssimpLibrary {
  decltype(&aiImportFile) importFile = nullptr;
  decltype(&aiReleaseImport) releaseImport = nullptr;
  decltype(&aiGetErrorString) errorString = nullptr;
  decltype(&aiGetMaterialString) materialString = nullptr;
  decltype(&aiGetMaterialTexture) materialTexture = nullptr;
};

template <typename Function>
void Find(void* library, const char* name, Function& function) {
  // The type comes from the field passed in, so the untyped address is cast to the signature
  // assimp's header declares.
  function = reinterpret_cast<Function>(dlsym(library, name));
  if (function == nullptr) throw std::runtime_error(std::string("assimp has no ") + name);
}

const AssimpLibrary& LoadAssimp() {
  // Filled once, on the first call. If loading throws, the static stays unset and the next call
  // tries again.
  static const AssimpLibrary assimp = [] {
    void* library = dlopen("libassimp.so.5", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) throw std::runtime_error(std::string("dlopen assimp: ") + dlerror());
    AssimpLibrary found;
    Find(library, "aiImportFile", found.importFile);
    Find(library, "aiReleaseImport", found.releaseImport);
    Find(library, "aiGetErrorString", found.errorString);
    Find(library, "aiGetMaterialString", found.materialString);
    Find(library, "aiGetMaterialTexture", found.materialTexture);
    return found;  // the library stays loaded for the rest of the run
  }();
  return assimp;
}

Vec3 ToVec3(const aiVector3D& v) {
  return {v.x, v.y, v.z};
}

// Walks the node tree, adding one object for each use of a mesh: a mesh that three nodes share
// gives three, each placed by its own node. A node with several meshes gives several objects of
// the same name.
void AddObjects(const aiScene& scene, const aiNode& node, const aiMatrix4x4& parent,
                MeshFile& file) {
  const aiMatrix4x4 place = parent * node.mTransformation;
  aiMatrix3x3 turn(place);  // normals turn with the points but do not move
  for (unsigned i = 0; i < node.mNumMeshes; ++i) {
    const aiMesh& mesh = *scene.mMeshes[node.mMeshes[i]];
    MeshObject object;
    object.name = node.mName.C_Str();
    object.material = mesh.mMaterialIndex;
    for (unsigned v = 0; v < mesh.mNumVertices; ++v) {
      // Each vertex adds one point, in order, so the face indices of the mesh stay valid for the
      // object.
      object.points.push_back(ToVec3(place * mesh.mVertices[v]));
      if (mesh.mNormals != nullptr) object.normals.push_back(ToVec3(turn * mesh.mNormals[v]));
      if (mesh.mTextureCoords[0] != nullptr) {
        object.uvs.push_back({mesh.mTextureCoords[0][v].x, mesh.mTextureCoords[0][v].y});
      }
    }
    for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
      const aiFace& face = mesh.mFaces[f];
      // No triangulation is asked for, so a face comes with the corners the file gave it. Others
      // than triangles are reported and left out.
      if (face.mNumIndices != 3) {
        ADD_FAILURE() << object.name << ": a face of " << face.mNumIndices << " corners";
        continue;
      }
      object.triangles.push_back({face.mIndices[0], face.mIndices[1], face.mIndices[2]});
    }
    file.objects.push_back(std::move(object));
  }
  for (unsigned c = 0; c < node.mNumChildren; ++c) {
    AddObjects(scene, *node.mChildren[c], place, file);
  }
}

}  // namespace

// Copies everything out of assimp's scene before releasing it, so the result holds no pointer into
// the library's memory.
MeshFile ReadMeshFile(const fs::path& path) {
  const AssimpLibrary& assimp = LoadAssimp();
  MeshFile file;
  const aiScene* scene = assimp.importFile(path.c_str(), 0);
  if (scene == nullptr || scene->mRootNode == nullptr) {
    file.error = assimp.errorString();
    if (scene != nullptr) assimp.releaseImport(scene);
    // A failure must leave some text here, since callers take an empty error for success.
    if (file.error.empty()) file.error = "no scene";
    return file;
  }
  AddObjects(*scene, *scene->mRootNode, aiMatrix4x4(), file);
  for (unsigned m = 0; m < scene->mNumMaterials; ++m) {
    aiString name;
    aiString texture;
    // A material without a name or texture still adds an entry to both lists, which keeps them in
    // step with MeshObject::material.
    if (assimp.materialString(scene->mMaterials[m], AI_MATKEY_NAME, &name) != AI_SUCCESS) {
      name.Clear();
    }
    if (assimp.materialTexture(scene->mMaterials[m], aiTextureType_DIFFUSE, 0, &texture, nullptr,
                               nullptr, nullptr, nullptr, nullptr, nullptr) != AI_SUCCESS) {
      texture.Clear();
    }
    file.materialNames.push_back(name.C_Str());
    file.diffuseTextures.push_back(texture.C_Str());
  }
  assimp.releaseImport(scene);
  return file;
}

Box BoundsOf(const std::vector<Vec3>& points) {
  Box box{{HUGE_VAL, HUGE_VAL, HUGE_VAL}, {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL}};
  for (const Vec3& p : points) {
    for (int k = 0; k < 3; ++k) {
      box.min[k] = std::min(box.min[k], p[k]);
      box.max[k] = std::max(box.max[k], p[k]);
    }
  }
  return box;
}

// The length is twice the triangle's area. For (0,0,0), (1,0,0), (0,1,0) the result is (0, 0, 1).
// The edges are crossed in the opposite order to InwardPlane's, as the two formats wind their
// points oppositely. An index past the points throws.
Vec3 WindingNormal(const MeshObject& object, const std::array<unsigned, 3>& triangle) {
  const Vec3& a = object.points.at(triangle[0]);
  const Vec3& b = object.points.at(triangle[1]);
  const Vec3& c = object.points.at(triangle[2]);
  const Vec3 u = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  const Vec3 w = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
  return {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
}

double SignedVolume(const MeshObject& object) {
  // The sum over the triangles of the tetrahedra they make with the origin.
  double volume = 0;
  for (const auto& triangle : object.triangles) {
    const Vec3& a = object.points.at(triangle[0]);
    const Vec3 n = WindingNormal(object, triangle);
    // n is twice the area, so a sixth of the product is a third of base times height. In a cube of
    // side 2 about the origin each of the 12 triangles adds 4 / 6, together 8. The sum is
    // independent of where the origin lies only for a closed surface.
    volume += (a[0] * n[0] + a[1] * n[1] + a[2] * n[2]) / 6;
  }
  return volume;
}

std::string Fixture(const char* name) {
  return (FixturesDir() / name).string();
}

std::string Model(const char* name) {
  return (AssimpModels() / name).string();
}

}  // namespace cli_test
