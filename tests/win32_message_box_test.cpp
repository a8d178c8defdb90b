// MessageBoxA in the win32 stand-in: the host's handler answers, every box is
// recorded (or only the last and the count, on the host's choice), and the default handler prints
// the box and presses the go-on button.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "win32_host.h"

using ::testing::ElementsAre;

namespace {

// Reset on both sides drops handlers that capture a test's locals. It does not undo
// KeepEveryRecord(false), so a test that turns records off has to turn them on again itself.
class Win32MessageBox : public ::testing::Test {
 protected:
  void SetUp() override { win32::Reset(); }
  void TearDown() override { win32::Reset(); }
};

TEST_F(Win32MessageBox, HandlerAnswersAndEveryBoxIsRecordedWithItsAnswer) {
  std::vector<win32::MessageBoxCall> asked;
  win32::SetMessageBoxHandler([&](const win32::MessageBoxCall& call) {
    asked.push_back(call);
    // The call is stored before the size is looked at, so the first box sees size 1 and gets IDNO,
    // and the second sees size 2 and gets IDOK.
    return asked.size() == 1 ? IDNO : IDOK;
  });
  // A made-up owner; it is only carried through to the handler and compared.
  HWND owner = reinterpret_cast<HWND>(std::uintptr_t{0x1230});

  EXPECT_EQ(MessageBoxA(owner, "Brush 4 is NOT CONVEX", "Tarnwick", MB_YESNO | MB_ICONWARNING),
            IDNO);
  // Null text and caption are allowed and reach the handler as empty strings, as checked below.
  EXPECT_EQ(MessageBoxA(nullptr, nullptr, nullptr, MB_OK), IDOK);

  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].text, "Brush 4 is NOT CONVEX");
  EXPECT_EQ(asked[0].caption, "Tarnwick");
  EXPECT_EQ(asked[0].type, static_cast<unsigned>(MB_YESNO | MB_ICONWARNING));
  EXPECT_EQ(asked[0].owner, owner);
  EXPECT_EQ(asked[1].text, "");
  EXPECT_EQ(asked[1].caption, "");

  const auto boxes = win32::MessageBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, "Brush 4 is NOT CONVEX");
  EXPECT_EQ(boxes[0].answer, IDNO);
  EXPECT_EQ(boxes[1].answer, IDOK);
  EXPECT_THAT(win32::Calls(), ElementsAre("MessageBoxA", "MessageBoxA"));
  ASSERT_TRUE(win32::LastMessageBox().has_value());
  EXPECT_EQ(win32::LastMessageBox()->answer, IDOK);
  EXPECT_EQ(win32::LastMessageBox()->text, "");

  win32::Reset();
  EXPECT_FALSE(win32::LastMessageBox().has_value());
}

TEST_F(Win32MessageBox, WithoutEveryRecordOnlyTheCountAndTheLastBoxAreKept) {
  // The type is compared whole, so this handler says IDNO only to a plain MB_YESNO; with an icon
  // flag added it would answer IDOK.
  win32::SetMessageBoxHandler(
      [](const win32::MessageBoxCall& call) { return call.type == MB_YESNO ? IDNO : IDOK; });
  win32::KeepEveryRecord(false);
  EXPECT_EQ(MessageBoxA(nullptr, "first", "Import", MB_OK), IDOK);
  EXPECT_EQ(MessageBoxA(nullptr, "second", "Import", MB_YESNO), IDNO);

  // The count and the last box are kept apart from the lists, so they go on while MessageBoxes()
  // and Calls() stay empty.
  EXPECT_EQ(win32::MessageBoxCount(), 2);
  ASSERT_TRUE(win32::LastMessageBox().has_value());
  EXPECT_EQ(win32::LastMessageBox()->text, "second");
  EXPECT_EQ(win32::LastMessageBox()->answer, IDNO);
  EXPECT_TRUE(win32::MessageBoxes().empty());
  EXPECT_TRUE(win32::Calls().empty());

  // Reset clears the count and the last box but keeps the choice.
  win32::Reset();
  EXPECT_EQ(win32::MessageBoxCount(), 0);
  MessageBoxA(nullptr, "third", "Import", MB_OK);
  EXPECT_TRUE(win32::MessageBoxes().empty());

  // Needed for the tests that follow, since Reset leaves the choice alone. Turning records on
  // brings nothing back: only "fourth" is listed, while the count is 2 for "third" and "fourth".
  win32::KeepEveryRecord(true);
  MessageBoxA(nullptr, "fourth", "Import", MB_OK);
  ASSERT_EQ(win32::MessageBoxes().size(), 1u);
  EXPECT_EQ(win32::MessageBoxes()[0].text, "fourth");
  EXPECT_EQ(win32::MessageBoxCount(), 2);
}

TEST_F(Win32MessageBox, ABoxShownByTheHandlerLeavesTheOuterBoxAsItWas) {
  std::string outerSeen;
  // The handler runs again for the box it shows itself. The inner text is not "outer", so the
  // nesting ends after one level.
  win32::SetMessageBoxHandler([&](const win32::MessageBoxCall& call) {
    if (call.text == "outer") {
      EXPECT_EQ(MessageBoxA(nullptr, "inner", "Inner", MB_OK), IDOK);
      // Read after the inner box has closed: had the inner call overwritten the outer one's data,
      // this would give "inner Inner".
      outerSeen = call.text + " " + call.caption;
      return IDNO;
    }
    return IDOK;
  });
  EXPECT_EQ(MessageBoxA(nullptr, "outer", "Outer", MB_YESNO), IDNO);

  EXPECT_EQ(outerSeen, "outer Outer");
  const auto boxes = win32::MessageBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, "inner");  // recorded as it closed, first
  EXPECT_EQ(boxes[1].text, "outer");
  EXPECT_EQ(boxes[1].answer, IDNO);
  EXPECT_EQ(win32::LastMessageBox()->text, "outer");
}

TEST_F(Win32MessageBox, DefaultHandlerPrintsTheBoxAndPressesYesOrOk) {
  // Only the buttons decide the default answer. The icon flags are there to show that they make no
  // difference.
  const struct {
    unsigned type;
    int answer;
  } cases[] = {
      {MB_OK, IDOK},
      {MB_ICONINFORMATION, IDOK},
      {MB_YESNO, IDYES},
      {MB_YESNO | MB_ICONEXCLAMATION, IDYES},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    // A capture must be ended by GetCapturedStderr before the next one starts, so each case has
    // its own pair.
    testing::internal::CaptureStderr();
    // A '%' in the text must come out as written, never read as a format.
    const int answer = MessageBoxA(nullptr, "100% done %s %n", "Export", c.type);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Export: 100% done %s %n\n");
    EXPECT_EQ(answer, c.answer);
    // Records pile up over the cases, so the box of this case is the last one.
    EXPECT_EQ(win32::MessageBoxes().back().answer, c.answer);
  }
}

TEST_F(Win32MessageBox, EmptyHandlerRestoresTheDefault) {
  win32::SetMessageBoxHandler([](const win32::MessageBoxCall&) { return IDNO; });
  // An empty handler means the default one, not a box without an answer: IDYES comes back where
  // the handler before it would have said IDNO.
  win32::SetMessageBoxHandler(nullptr);
  testing::internal::CaptureStderr();
  EXPECT_EQ(MessageBoxA(nullptr, "Overwrite?", "Export", MB_YESNO), IDYES);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Export: Overwrite?\n");
}

}  // namespace
