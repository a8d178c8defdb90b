// The progress window's template as the host must find it, written out by
// hand (not made from progress_dialog.inc, so that a slip there shows): the
// stand-in's resource table and the Windows resource both are checked
// against it.
#pragma once

// Describes the expected dialog as compile-time data: one record for the window, one row per
// control, and a count taken from the rows. Three shared style constants fill the style column, so
// changing one of them changes each row of that kind. A row carries no index, so a control is
// known by its place in the table as well as by its id.
struct ExpectedControl {
  int id;
  const char* className;
  const char* text;
  int x, y, cx, cy;
  unsigned style;
};

struct ExpectedDialog {
  int id;
  unsigned style;
  int x, y, cx, cy;
  const char* caption;
  int pointSize;
  const char* font;
};

// The values go to the fields by position: 342 and 127 land in cx and cy only while the struct
// keeps its field order.
inline constexpr ExpectedDialog ProgressDialogExpected = {
    103, 0x80C800C0u, 0, 0, 342, 127, "Working On Brush", 8, "MS Sans Serif"};

inline constexpr unsigned ProgressEditStyle = 0x50810880u;
inline constexpr unsigned ProgressLabelStyle = 0x50020000u;
inline constexpr unsigned ProgressGroupStyle = 0x50000007u;

// Labels and group boxes share the id 65535, so an id singles out only the edit fields; a repeated
// label such as "of" can be told apart only by its position.
inline constexpr ExpectedControl ProgressControlsExpected[] = {
    {1008, "EDIT", "", 32, 63, 53, 14, ProgressEditStyle},
    {65535, "STATIC", "Mesh", 12, 66, 18, 8, ProgressLabelStyle},
    {65535, "STATIC", "of", 90, 68, 8, 8, ProgressLabelStyle},
    {1009, "EDIT", "", 100, 63, 55, 14, ProgressEditStyle},
    {1010, "EDIT", "", 56, 82, 53, 14, ProgressEditStyle},
    {65535, "STATIC", "|.... Face", 24, 84, 28, 8, ProgressLabelStyle},
    {65535, "STATIC", "of", 114, 84, 8, 8, ProgressLabelStyle},
    {1011, "EDIT", "", 124, 82, 55, 14, ProgressEditStyle},
    {1014, "EDIT", "", 30, 100, 53, 14, ProgressEditStyle},
    {65535, "STATIC", "Face", 10, 103, 17, 8, ProgressLabelStyle},
    {65535, "STATIC", "of", 88, 103, 8, 8, ProgressLabelStyle},
    {1015, "EDIT", "", 98, 100, 55, 14, ProgressEditStyle},
    {65535, "BUTTON", "Meshes", 4, 52, 180, 70, ProgressGroupStyle},
    {65535, "BUTTON", "Textures", 4, 3, 333, 49, ProgressGroupStyle},
    {1018, "EDIT", "", 40, 15, 53, 14, ProgressEditStyle},
    {65535, "STATIC", "Texture", 10, 18, 25, 8, ProgressLabelStyle},
    {65535, "STATIC", "of", 98, 20, 8, 8, ProgressLabelStyle},
    {1019, "EDIT", "", 108, 15, 55, 14, ProgressEditStyle},
    {1012, "EDIT", "", 10, 31, 324, 14, ProgressEditStyle},
};

// Follows the table when rows are added or removed; the 19 rows above give 19.
inline constexpr int ProgressControlCount =
    static_cast<int>(sizeof ProgressControlsExpected / sizeof ProgressControlsExpected[0]);
