// The helper thread that finds and presses the plugin's message boxes.
#include "box_answerer.h"

#include <chrono>

namespace winhost {
namespace {

BoxAnswerer* current = nullptr;

std::string ClassOf(HWND window) {
  char name[64] = "";
  GetClassNameA(window, name, sizeof name);
  return name;
}

std::string TextOf(HWND window) {
  char text[4096] = "";
  GetWindowTextA(window, text, sizeof text);
  return text;
}

bool IsDialog(HWND window) {
  return ClassOf(window) == "#32770";
}

bool Visible(HWND dialog, int id) {
  HWND item = GetDlgItem(dialog, id);
  return item != nullptr && IsWindowVisible(item);
}

// Enumeration callbacks are stdcall on 32-bit Windows, which lambdas are not:
// one callback gathers the windows, plain code looks at them.
BOOL CALLBACK Gather(HWND window, LPARAM windows) {
  reinterpret_cast<std::vector<HWND>*>(windows)->push_back(window);
  return TRUE;
}

std::vector<HWND> ThreadWindows(DWORD thread) {
  std::vector<HWND> windows;
  EnumThreadWindows(thread, Gather, reinterpret_cast<LPARAM>(&windows));
  return windows;
}

std::vector<HWND> Children(HWND window) {
  std::vector<HWND> children;
  EnumChildWindows(window, Gather, reinterpret_cast<LPARAM>(&children));
  return children;
}

bool IsStatic(HWND window, bool icon) {
  return ClassOf(window) == "Static" &&
         ((GetWindowLongA(window, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) == icon;
}

// The box's icon, told by the system icon that its icon control shows.
unsigned IconType(HWND box) {
  struct Icon {
    LPCSTR name;
    unsigned type;
  } const icons[] = {{IDI_INFORMATION, MB_ICONINFORMATION},
                     {IDI_EXCLAMATION, MB_ICONEXCLAMATION},
                     {IDI_QUESTION, MB_ICONQUESTION},
                     {IDI_HAND, MB_ICONSTOP}};
  for (HWND child : Children(box)) {
    if (!IsStatic(child, true)) continue;
    auto shown = reinterpret_cast<HICON>(SendMessageA(child, STM_GETICON, 0, 0));
    for (const Icon& icon : icons) {
      if (shown == LoadIconA(nullptr, icon.name)) return icon.type;
    }
  }
  return 0;
}

// The box's message: the text of its one static control that is no icon.
std::string MessageText(HWND box) {
  for (HWND child : Children(box)) {
    if (IsStatic(child, false)) return TextOf(child);
  }
  return "";
}

ProgressSeen ReadProgress(HWND window) {
  ProgressSeen seen;
  if (window == nullptr) return seen;
  seen.open = true;
  seen.instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(window, GWLP_HINSTANCE));
  seen.caption = TextOf(window);
  seen.meshIndex = GetDlgItemInt(window, 1008, &seen.meshIndexRead, FALSE);
  seen.meshCount = GetDlgItemInt(window, 1009, &seen.meshCountRead, FALSE);
  for (HWND child : Children(window)) {
    LiveControl c;
    c.id = static_cast<int>(static_cast<WORD>(GetDlgCtrlID(child)));
    c.className = ClassOf(child);
    c.text = TextOf(child);
    c.style = static_cast<unsigned>(GetWindowLongA(child, GWL_STYLE));
    c.exStyle = static_cast<unsigned>(GetWindowLongA(child, GWL_EXSTYLE));
    seen.controls.push_back(c);
  }
  return seen;
}

}  // namespace

BoxAnswerer& Boxes() {
  return *current;
}
void SetBoxes(BoxAnswerer* answerer) {
  current = answerer;
}

BoxAnswerer::BoxAnswerer(DWORD thread) : thread_(thread), watcher_([this] { Watch(); }) {}

BoxAnswerer::~BoxAnswerer() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  watcher_.join();
}

void BoxAnswerer::Answer(std::vector<int> answers) {
  std::lock_guard<std::mutex> lock(mutex_);
  answers_.assign(answers.begin(), answers.end());
}

std::vector<BoxSeen> BoxAnswerer::Boxes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return boxes_;
}

void BoxAnswerer::Reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  answers_.clear();
  boxes_.clear();
}

int BoxAnswerer::NextAnswer(unsigned type) {
  if ((type & MB_TYPEMASK) != MB_YESNO) return IDOK;
  std::lock_guard<std::mutex> lock(mutex_);
  if (answers_.empty()) return IDYES;
  int answer = answers_.front();
  answers_.pop_front();
  return answer;
}

HWND BoxAnswerer::FindBox() const {
  // A message box is a dialog with an OK or a Yes button; the progress window
  // has no buttons to press.
  for (HWND w : ThreadWindows(thread_)) {
    if (IsDialog(w) && IsWindowVisible(w) && (Visible(w, IDOK) || Visible(w, IDYES))) return w;
  }
  return nullptr;
}

HWND BoxAnswerer::FindProgress() const {
  for (HWND w : ThreadWindows(thread_)) {
    if (IsDialog(w) && TextOf(w) == "Working On Brush") return w;
  }
  return nullptr;
}

BoxSeen BoxAnswerer::Read(HWND box) const {
  BoxSeen seen;
  seen.caption = TextOf(box);
  seen.text = MessageText(box);
  seen.type = (Visible(box, IDYES) && Visible(box, IDNO) ? MB_YESNO : MB_OK) | IconType(box);
  seen.progress = ReadProgress(FindProgress());
  return seen;
}

void BoxAnswerer::Watch() {
  using namespace std::chrono_literals;
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stop_) return;
    }
    HWND box = FindBox();
    if (box == nullptr) {
      std::this_thread::sleep_for(1ms);
      continue;
    }
    BoxSeen seen = Read(box);
    seen.answer = NextAnswer(seen.type);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      boxes_.push_back(seen);
    }
    // As a click does: the box's own procedure ends it with the button's id.
    PostMessageA(box, WM_COMMAND, MAKEWPARAM(seen.answer, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(box, seen.answer)));
    // Until it is gone, so that one box is never answered twice.
    for (int waited = 0; IsWindow(box) && waited < 10000; ++waited)
      std::this_thread::sleep_for(1ms);
  }
}

}  // namespace winhost
