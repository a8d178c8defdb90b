// What a modeller finds in Tarnwick.dll: the entry points and the two plugin
// objects by name, and dialog resource 103 as windres compiled it.
#include <cctype>
#include <cstring>
#include <string>

#include "entry_points_expected.h"
#include "host_test.h"
#include "progress_dialog_expected.h"

namespace {

// Two checks run on the loaded library. The first compares the class functions with the expected
// list and the exported objects with the pointers the class function returns. The second finds the
// dialog resource and walks it with TemplateReader, a cursor that moves past whatever it reads, so
// the test must ask for fields in exactly the order the template stores them. ClassName then turns
// each control's class field into the spelling used by the expected table.
class EntryTest : public HostTest {};

// Reads a classic dialog template (DLGTEMPLATE and its items) from resource
// memory.
class TemplateReader {
 public:
  explicit TemplateReader(const void* data) : at_(static_cast<const BYTE*>(data)) {}

  DWORD Dword() { return Take<DWORD>(); }
  WORD Word() { return Take<WORD>(); }
  short Short() { return Take<short>(); }
  // A menu, class or title field: empty, an ordinal, or a string.
  std::string Field(WORD* ordinal) {
    *ordinal = 0;
    // The first word decides the form: 0 is an empty field, 0xFFFF announces an ordinal in the
    // next word, and any other value is already the first character. The words FFFF 0081 give ""
    // with ordinal 0x81.
    WORD first = Word();
    if (first == 0xFFFF) {
      *ordinal = Word();
      return "";
    }
    std::string text;
    for (WORD c = first; c != 0; c = Word()) text += static_cast<char>(c);
    return text;
  }
  // Each item starts on a DWORD boundary, but the strings before it may end halfway, so up to two
  // padding bytes are skipped.
  void AlignToDword() {
    while (reinterpret_cast<UINT_PTR>(at_) % 4 != 0) ++at_;
  }

 private:
  template <class T>
  T Take() {
    T value;
    std::memcpy(&value, at_, sizeof value);
    at_ += sizeof value;
    return value;
  }
  const BYTE* at_;
};

std::string ClassName(const std::string& name, WORD ordinal) {
  switch (ordinal) {
    case 0x80:
      return "BUTTON";
    case 0x81:
      return "EDIT";
    case 0x82:
      return "STATIC";
    default: {
      std::string upper = name;
      for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      return upper;
    }
  }
}

}  // namespace

TEST_F(EntryTest, ClassesAsTheHostListsThem) {
  ExpectClassesAsTheHostListsThem(
      {Plugin().numberClasses, Plugin().classDesc, Plugin().type, Plugin().version});
  // The exported objects are the very objects that LibClassDesc hands out.
  EXPECT_EQ(Plugin().classDesc(0), Plugin().mapimp);
  EXPECT_EQ(Plugin().classDesc(1), Plugin().mapexp);
}

TEST_F(EntryTest, DialogResource103IsTheProgressTemplate) {
  HRSRC found = FindResourceA(Plugin().module, MAKEINTRESOURCEA(103), MAKEINTRESOURCEA(5));
  ASSERT_NE(found, nullptr) << "no RT_DIALOG 103 in the library";
  HGLOBAL loaded = LoadResource(Plugin().module, found);
  ASSERT_NE(loaded, nullptr);
  TemplateReader in(LockResource(loaded));

  const ExpectedDialog& d = ProgressDialogExpected;
  EXPECT_EQ(in.Dword(), d.style);
  EXPECT_EQ(in.Dword(), 0u) << "extended style";
  const int count = in.Word();
  EXPECT_EQ(in.Short(), d.x);
  EXPECT_EQ(in.Short(), d.y);
  EXPECT_EQ(in.Short(), d.cx);
  EXPECT_EQ(in.Short(), d.cy);
  WORD ordinal = 0;
  EXPECT_EQ(in.Field(&ordinal), "") << "menu";
  EXPECT_EQ(ordinal, 0);
  EXPECT_EQ(in.Field(&ordinal), "") << "the standard dialog class";
  EXPECT_EQ(ordinal, 0);
  EXPECT_EQ(in.Field(&ordinal), d.caption);
  // Size and font name are stored only when the style has DS_SETFONT; otherwise these reads would
  // eat into the first item.
  EXPECT_EQ(in.Word(), d.pointSize);
  EXPECT_EQ(in.Field(&ordinal), d.font);

  ASSERT_EQ(count, ProgressControlCount);
  for (const ExpectedControl& e : ProgressControlsExpected) {
    SCOPED_TRACE(std::to_string(e.id) + " " + e.text);
    in.AlignToDword();
    EXPECT_EQ(in.Dword(), e.style);
    EXPECT_EQ(in.Dword(), 0u) << "extended style";
    EXPECT_EQ(in.Short(), e.x);
    EXPECT_EQ(in.Short(), e.y);
    EXPECT_EQ(in.Short(), e.cx);
    EXPECT_EQ(in.Short(), e.cy);
    EXPECT_EQ(in.Word(), e.id);
    // Read in its own statement because Field also sets the ordinal, and C++ leaves the evaluation
    // order of call arguments open.
    std::string name = in.Field(&ordinal);
    EXPECT_EQ(ClassName(name, ordinal), e.className);
    EXPECT_EQ(in.Field(&ordinal), e.text);
    EXPECT_EQ(in.Word(), 0) << "creation data";
  }
}
