// Writes the Windows resource script (.rc text) of the progress dialog from
// its one definition, progress_dialog.inc, as a classic DIALOG statement with
// numeric ids and styles, so the script needs no header. Header-only so that
// gen_rc and its test compile the very same code.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "resource.h"

namespace rc {

struct Control {
  int id;
  std::string_view className;
  std::string_view text;
  int x, y, cx, cy;
  std::uint32_t style;
};

struct Dialog {
  int id;
  int x, y, cx, cy;
  std::uint32_t style;
  std::string_view caption;
  int pointSize;
  std::string_view font;
  std::vector<Control> controls;
};

// A quoted .rc string: the resource compiler reads "" as a quote and treats
// backslash as an escape, as C does.
inline std::string Quote(std::string_view text) {
  std::string quoted = "\"";
  for (char c : text) {
    switch (c) {
      case '"':
        quoted += "\"\"";
        break;
      case '\\':
        quoted += "\\\\";
        break;
      case '\n':
        quoted += "\\n";
        break;
      case '\r':
        quoted += "\\r";
        break;
      case '\t':
        quoted += "\\t";
        break;
      default:
        quoted += c;
    }
  }
  return quoted + "\"";
}

inline std::string Hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
  return text;
}

inline std::string DialogScript(const Dialog& dialog) {
  auto n = [](int value) { return std::to_string(value); };
  std::string script =
      "// Written by gen_rc from resources/progress_dialog.inc; edit that instead.\n\n";
  script += n(dialog.id) + " DIALOG " + n(dialog.x) + ", " + n(dialog.y) + ", " + n(dialog.cx) +
            ", " + n(dialog.cy) + "\n";
  script += "STYLE " + Hex(dialog.style) + "\n";
  script += "CAPTION " + Quote(dialog.caption) + "\n";
  script += "FONT " + n(dialog.pointSize) + ", " + Quote(dialog.font) + "\n";
  script += "BEGIN\n";
  for (const Control& c : dialog.controls) {
    script += "    CONTROL " + Quote(c.text) + ", " + n(c.id) + ", " + Quote(c.className) + ", " +
              Hex(c.style) + ", " + n(c.x) + ", " + n(c.y) + ", " + n(c.cx) + ", " + n(c.cy) + "\n";
  }
  script += "END\n";
  return script;
}

inline Dialog ProgressDialog() {
  return {
#define DIALOG(id, x, y, cx, cy, style, caption, points, font) \
  id, x, y, cx, cy, static_cast<std::uint32_t>(style), caption, points, font,
#define CONTROL(id, cls, text, x, y, cx, cy, style)
#include "progress_dialog.inc"
#undef DIALOG
#undef CONTROL
      {
#define DIALOG(id, x, y, cx, cy, style, caption, points, font)
#define CONTROL(id, cls, text, x, y, cx, cy, style) \
  {id, cls, text, x, y, cx, cy, static_cast<std::uint32_t>(style)},
#include "progress_dialog.inc"
#undef DIALOG
#undef CONTROL
      },
  };
}

}  // namespace rc
