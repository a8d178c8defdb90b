// The Windows resource script gen_rc writes for the progress dialog, against
// the script written out by hand from the dialog's values, and the quoting of
// .rc strings.
#include <gtest/gtest.h>

#include <string>

#include "../resources/rc_script.h"

namespace {

// Checks the resource script generator by exact text: once for the complete dialog script, and
// once for the quoting of single strings. The first test joins the dialog description and the
// script writer in one call, so a slip in either shows as a difference. The second passes strings
// straight to the quoting function, covering characters that the dialog's own texts do not
// contain.
TEST(Win32GenRc, ProgressDialogScript) {
  // The literals join into one string, so indentation, spacing, the order of controls and the
  // final line break all count. A deliberate change to the dialog has to be repeated here by hand.
  const std::string expected =
      "// Written by gen_rc from resources/progress_dialog.inc; edit that instead.\n"
      "\n"
      "103 DIALOG 0, 0, 342, 127\n"
      "STYLE 0x80C800C0\n"
      "CAPTION \"Working On Brush\"\n"
      "FONT 8, \"MS Sans Serif\"\n"
      "BEGIN\n"
      "    CONTROL \"\", 1008, \"EDIT\", 0x50810880, 32, 63, 53, 14\n"
      "    CONTROL \"Mesh\", 65535, \"STATIC\", 0x50020000, 12, 66, 18, 8\n"
      "    CONTROL \"of\", 65535, \"STATIC\", 0x50020000, 90, 68, 8, 8\n"
      "    CONTROL \"\", 1009, \"EDIT\", 0x50810880, 100, 63, 55, 14\n"
      "    CONTROL \"\", 1010, \"EDIT\", 0x50810880, 56, 82, 53, 14\n"
      "    CONTROL \"|.... Face\", 65535, \"STATIC\", 0x50020000, 24, 84, 28, 8\n"
      "    CONTROL \"of\", 65535, \"STATIC\", 0x50020000, 114, 84, 8, 8\n"
      "    CONTROL \"\", 1011, \"EDIT\", 0x50810880, 124, 82, 55, 14\n"
      "    CONTROL \"\", 1014, \"EDIT\", 0x50810880, 30, 100, 53, 14\n"
      "    CONTROL \"Face\", 65535, \"STATIC\", 0x50020000, 10, 103, 17, 8\n"
      "    CONTROL \"of\", 65535, \"STATIC\", 0x50020000, 88, 103, 8, 8\n"
      "    CONTROL \"\", 1015, \"EDIT\", 0x50810880, 98, 100, 55, 14\n"
      "    CONTROL \"Meshes\", 65535, \"BUTTON\", 0x50000007, 4, 52, 180, 70\n"
      "    CONTROL \"Textures\", 65535, \"BUTTON\", 0x50000007, 4, 3, 333, 49\n"
      "    CONTROL \"\", 1018, \"EDIT\", 0x50810880, 40, 15, 53, 14\n"
      "    CONTROL \"Texture\", 65535, \"STATIC\", 0x50020000, 10, 18, 25, 8\n"
      "    CONTROL \"of\", 65535, \"STATIC\", 0x50020000, 98, 20, 8, 8\n"
      "    CONTROL \"\", 1019, \"EDIT\", 0x50810880, 108, 15, 55, 14\n"
      "    CONTROL \"\", 1012, \"EDIT\", 0x50810880, 10, 31, 324, 14\n"
      "END\n";
  EXPECT_EQ(rc::DialogScript(rc::ProgressDialog()), expected);
}

TEST(Win32GenRc, QuotesTextForTheResourceCompiler) {
  // The expected column uses raw strings, so it shows the output character for character: empty
  // text becomes two quote marks. A quote mark is doubled and a backslash is doubled. In the last
  // row the input holds real control characters, while the output holds a backslash and a letter
  // for each.
  const struct {
    const char* text;
    const char* quoted;
  } cases[] = {
      {"", R"("")"},
      {"|.... Face", R"("|.... Face")"},
      {R"(say "hi")", R"("say ""hi""")"},
      {R"(C:\maps)", R"("C:\\maps")"},
      {"two\nlines\tand\r", R"("two\nlines\tand\r")"},
  };
  // The input text is added to the message to tell which row failed, and the loop goes on to the
  // remaining rows.
  for (const auto& c : cases) EXPECT_EQ(rc::Quote(c.text), c.quoted) << c.text;
}

}  // namespace
