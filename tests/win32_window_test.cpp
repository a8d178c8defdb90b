// Dialog windows and the message queue of the win32 stand-in. The program
// carries its own resource table (two small dialogs) and hands itself to
// CreateDialogParamA through win32::ProgramModule().
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "win32_host.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

constexpr int kHiddenDialog = 201;
constexpr int kVisibleDialog = 202;
constexpr UINT kUserMessage = 0x0400;

// The order matters: two controls share the id 65535, and a lookup by id must find "first". The
// number of entries is repeated by hand in HiddenDialog.
const Win32DialogControl TestControls[] = {
    {11, "EDIT", "", 10, 10, 50, 14, WS_CHILD | WS_VISIBLE | WS_BORDER},
    {12, "STATIC", "Label", 10, 30, 50, 8, WS_CHILD | WS_VISIBLE},
    {65535, "STATIC", "first", 10, 40, 50, 8, WS_CHILD | WS_VISIBLE},
    {65535, "STATIC", "second", 10, 50, 50, 8, WS_CHILD | WS_VISIBLE},
};

// Without WS_VISIBLE the dialog starts hidden. The closing 4 is the length of TestControls and has
// to change with it.
const Win32DialogTemplate HiddenDialog = {
    WS_POPUP | WS_CAPTION, 0, 0, 0, 100, 80, "Hidden Test", 8, "MS Sans Serif", TestControls, 4,
};

// WS_VISIBLE makes this one appear without a ShowWindow call. It has no controls, so the null
// table goes with a count of 0.
const Win32DialogTemplate VisibleDialog = {
    WS_POPUP | WS_CAPTION | WS_VISIBLE,
    0,
    0,
    0,
    100,
    80,
    "Visible Test",
    8,
    "MS Sans Serif",
    nullptr,
    0,
};

}  // namespace

extern "C" {
// A const at namespace scope has internal linkage in C++, even inside extern "C". Declaring the
// names extern first makes them visible to the other object files.
extern const Win32ResourceEntry Win32ResourceTable[];
extern const int Win32ResourceCount;

const Win32ResourceEntry Win32ResourceTable[] = {
    {RT_DIALOG_ID, kHiddenDialog, &HiddenDialog},
    {RT_DIALOG_ID, kVisibleDialog, &VisibleDialog},
};
// Must equal the number of entries above; a new dialog needs both changed.
const int Win32ResourceCount = 2;
}

namespace {

// What a dialog procedure saw during WM_INITDIALOG; its address is the
// dialog's init parameter.
struct InitProbe {
  // Kept here because CreateDialogParamA returns null when the procedure destroys the window, and
  // the test still needs the handle.
  HWND window = nullptr;
  bool openDuringInit = false;
  bool visibleDuringInit = false;
  // Set by the test before the call; the other fields are filled in by TestProc.
  bool destroyDuringInit = false;
};

struct Delivered {
  HWND window;
  UINT message;
  WPARAM w;
  LPARAM l;
  // Compares all four fields, which lets ElementsAre match whole messages.
  bool operator==(const Delivered&) const = default;
};

// The log of TestProc, shared by all windows. win32::Reset does not know of it, so SetUp and some
// tests clear it themselves.
std::vector<Delivered> DeliveredMessages;

// Logs every message before acting on it, so even a call that destroys the window leaves its
// trace. WM_INITDIALOG carries the probe's address in l, or 0 when the test passed none.
INT_PTR CALLBACK TestProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  DeliveredMessages.push_back({window, message, w, l});
  if (message == WM_INITDIALOG) {
    auto* probe = reinterpret_cast<InitProbe*>(l);
    if (probe == nullptr) return TRUE;
    probe->window = window;
    probe->openDuringInit = win32::IsWindowOpen(window);
    probe->visibleDuringInit = win32::IsWindowVisible(window);
    // Comes last, because the probe has to record the window's state while it is still open.
    if (probe->destroyDuringInit) DestroyWindow(window);
    return TRUE;
  }
  return l * 2;  // a result the test can trace back to the message
}

class Win32Window : public ::testing::Test {
 protected:
  void SetUp() override {
    win32::Reset();
    DeliveredMessages.clear();
  }
  void TearDown() override { win32::Reset(); }

  // Opens one of the program's dialogs with TestProc as its procedure. The probe must live until
  // the call returns; WM_INITDIALOG is handled within it.
  static HWND Create(int id, InitProbe* probe = nullptr) {
    return CreateDialogParamA(win32::ProgramModule(), MAKEINTRESOURCEA(id), nullptr, TestProc,
                              reinterpret_cast<LPARAM>(probe));
  }
};

TEST_F(Win32Window, CreateDialogRunsInitDialogBeforeReturningAndBuildsTheTemplate) {
  InitProbe probe;
  HWND window = Create(kHiddenDialog, &probe);

  ASSERT_NE(window, nullptr);
  EXPECT_EQ(probe.window, window);
  EXPECT_TRUE(probe.openDuringInit);
  // Exactly one message arrives during creation, with w 0 and the init parameter passed on
  // unchanged in l.
  EXPECT_THAT(DeliveredMessages,
              ElementsAre(Delivered{window, WM_INITDIALOG, 0, reinterpret_cast<LPARAM>(&probe)}));
  EXPECT_TRUE(win32::IsWindowOpen(window));
  EXPECT_FALSE(win32::IsWindowVisible(window));
  EXPECT_EQ(win32::WindowCaption(window), "Hidden Test");
  EXPECT_EQ(win32::WindowTemplateId(window), kHiddenDialog);
  EXPECT_THAT(win32::WindowControlIds(window), ElementsAre(11, 12, 65535, 65535));
  EXPECT_EQ(win32::DlgItemText(window, 11), "");
  EXPECT_EQ(win32::DlgItemText(window, 12), "Label");
  // Windows finds the first of the controls that share an id.
  EXPECT_EQ(win32::DlgItemText(window, 65535), "first");
  // The history holds only texts set by calls. "Label" comes from the template and so does not
  // appear.
  EXPECT_THAT(win32::DlgItemHistory(window, 12), IsEmpty());
  EXPECT_THAT(win32::OpenWindows(), ElementsAre(window));
  EXPECT_EQ(win32::WindowsCreated(), 1);
  // Only the Windows functions are logged; the win32:: queries above leave no entry.
  EXPECT_THAT(win32::Calls(), ElementsAre("CreateDialogParamA 201"));
}

TEST_F(Win32Window, VisibleTemplateIsShownOnceInitDialogIsHandled) {
  InitProbe probe;
  HWND window = Create(kVisibleDialog, &probe);
  ASSERT_NE(window, nullptr);
  // WS_VISIBLE takes effect only after the procedure has handled WM_INITDIALOG, so the window is
  // still hidden inside it.
  EXPECT_FALSE(probe.visibleDuringInit);
  EXPECT_TRUE(win32::IsWindowVisible(window));
  EXPECT_THAT(win32::WindowControlIds(window), IsEmpty());
}

// Each case fails for one reason: an id not in the table, a null or unknown module, or a template
// given by name. The call is still recorded, with the id or the name it was given.
TEST_F(Win32Window, CreateDialogWithoutATemplateGivesNoWindow) {
  const struct {
    const char* what;
    HINSTANCE module;
    LPCSTR name;
    const char* recorded;
  } cases[] = {
      {"unknown id", win32::ProgramModule(), MAKEINTRESOURCEA(999), "CreateDialogParamA 999"},
      {"null module", nullptr, MAKEINTRESOURCEA(kHiddenDialog), "CreateDialogParamA 201"},
      {"made-up module", reinterpret_cast<HINSTANCE>(std::uintptr_t{0x5000}),
       MAKEINTRESOURCEA(kHiddenDialog), "CreateDialogParamA 201"},
      {"named template", win32::ProgramModule(), "PROGRESS", "CreateDialogParamA PROGRESS"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case starts afresh, so the single entry expected in Calls() is its own.
    win32::Reset();
    DeliveredMessages.clear();
    EXPECT_EQ(CreateDialogParamA(c.module, c.name, nullptr, TestProc, 0), nullptr);
    EXPECT_THAT(DeliveredMessages, IsEmpty());
    EXPECT_THAT(win32::OpenWindows(), IsEmpty());
    EXPECT_EQ(win32::WindowsCreated(), 0);
    EXPECT_THAT(win32::Calls(), ElementsAre(c.recorded));
  }
}

TEST_F(Win32Window, ProcedureThatDestroysItsWindowDuringInitLeavesNothingToReturn) {
  InitProbe probe;
  probe.destroyDuringInit = true;
  EXPECT_EQ(Create(kHiddenDialog, &probe), nullptr);
  EXPECT_FALSE(win32::IsWindowOpen(probe.window));
  // WindowsCreated counts creations, not open windows, so the destroyed one still counts although
  // the caller got null.
  EXPECT_EQ(win32::WindowsCreated(), 1);
}

TEST_F(Win32Window, ProgressWindowLifeIsRecordedCallByCall) {
  std::vector<std::tuple<HWND, int, std::string>> observed;
  // The observer writes into a local of this test; the Reset in TearDown removes it before another
  // test can set a text.
  win32::SetItemTextObserver([&](HWND window, int id, const std::string& text) {
    observed.emplace_back(window, id, text);
  });
  HWND window = Create(kHiddenDialog);
  ASSERT_NE(window, nullptr);

  // ShowWindow returns whether the window was visible before the call, not whether the call
  // worked: FALSE here, TRUE when repeated.
  EXPECT_EQ(ShowWindow(window, SW_SHOW), FALSE);  // it was hidden
  EXPECT_TRUE(win32::IsWindowVisible(window));
  EXPECT_EQ(ShowWindow(window, SW_SHOW), TRUE);
  EXPECT_EQ(UpdateWindow(window), TRUE);
  // The last argument chooses how the same 32 bits are written: FALSE gives "4294967295", and TRUE
  // in the next call gives "-1".
  EXPECT_EQ(SetDlgItemInt(window, 11, 4294967295u, FALSE), TRUE);
  EXPECT_EQ(win32::DlgItemText(window, 11), "4294967295");
  EXPECT_EQ(SetDlgItemInt(window, 11, static_cast<UINT>(-1), TRUE), TRUE);
  EXPECT_EQ(win32::DlgItemText(window, 11), "-1");
  EXPECT_EQ(SetDlgItemTextA(window, 12, "brick \"wall\""), TRUE);
  // A null text empties the control and counts as a change: it enters the history as "" and
  // reaches the observer.
  EXPECT_EQ(SetDlgItemTextA(window, 12, nullptr), TRUE);
  EXPECT_EQ(SetDlgItemInt(window, 99, 3, FALSE), FALSE);  // no such control
  EXPECT_EQ(EndDialog(window, 1), TRUE);
  EXPECT_TRUE(win32::IsWindowOpen(window));  // a modeless dialog only hides
  EXPECT_FALSE(win32::IsWindowVisible(window));
  EXPECT_THAT(win32::DlgItemHistory(window, 11), ElementsAre("4294967295", "-1"));
  EXPECT_THAT(win32::DlgItemHistory(window, 12), ElementsAre("brick \"wall\"", ""));
  EXPECT_EQ(DestroyWindow(window), TRUE);
  EXPECT_FALSE(win32::IsWindowOpen(window));

  // Four changes were heard. The call for control 99 failed, so it is missing here, yet it stands
  // in the call list below.
  EXPECT_THAT(observed,
              ElementsAre(std::tuple{window, 11, "4294967295"}, std::tuple{window, 11, "-1"},
                          std::tuple{window, 12, "brick \"wall\""}, std::tuple{window, 12, ""}));
  // SW_SHOW is 5. The entry for the null text ends in a blank, with nothing after the id, and
  // failed calls are listed like the rest.
  EXPECT_THAT(win32::Calls(),
              ElementsAre("CreateDialogParamA 201", "ShowWindow 5", "ShowWindow 5", "UpdateWindow",
                          "SetDlgItemInt 11 4294967295 unsigned", "SetDlgItemInt 11 -1 signed",
                          "SetDlgItemTextA 12 brick \"wall\"", "SetDlgItemTextA 12 ",
                          "SetDlgItemInt 99 3 unsigned", "EndDialog 1", "DestroyWindow"));
}

TEST_F(Win32Window, WithoutEveryRecordControlsKeepTheirTextAndObserversHearIt) {
  int heard = 0;
  win32::SetItemTextObserver([&](HWND, int, const std::string&) { ++heard; });
  // Set before the dialog is created, so that even CreateDialogParamA leaves no entry in Calls().
  win32::KeepEveryRecord(false);
  HWND window = Create(kHiddenDialog);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(SetDlgItemInt(window, 11, 7, FALSE), TRUE);
  EXPECT_EQ(SetDlgItemTextA(window, 12, "wall"), TRUE);
  // Reset would not restore this, and later tests count on full records. Nothing is filled in
  // afterwards, so the history and the call list stay empty below.
  win32::KeepEveryRecord(true);

  EXPECT_EQ(win32::DlgItemText(window, 11), "7");
  EXPECT_EQ(win32::DlgItemText(window, 12), "wall");
  EXPECT_EQ(heard, 2);
  EXPECT_THAT(win32::DlgItemHistory(window, 11), IsEmpty());
  EXPECT_THAT(win32::Calls(), IsEmpty());
}

TEST_F(Win32Window, DestroyedHandleIsRefusedEverywhereAndNeverReused) {
  HWND window = Create(kHiddenDialog);
  ASSERT_NE(window, nullptr);
  ASSERT_EQ(DestroyWindow(window), TRUE);

  // From here each function gets the dead handle and must return FALSE, and each query must give
  // its empty value: "", 0 or an empty list.
  EXPECT_EQ(ShowWindow(window, SW_SHOW), FALSE);
  EXPECT_EQ(UpdateWindow(window), FALSE);
  EXPECT_EQ(SetDlgItemInt(window, 11, 1, FALSE), FALSE);
  EXPECT_EQ(SetDlgItemTextA(window, 12, "x"), FALSE);
  EXPECT_EQ(EndDialog(window, 1), FALSE);
  EXPECT_EQ(DestroyWindow(window), FALSE);
  EXPECT_FALSE(win32::IsWindowOpen(window));
  EXPECT_FALSE(win32::IsWindowVisible(window));
  EXPECT_EQ(win32::WindowCaption(window), "");
  EXPECT_EQ(win32::WindowTemplateId(window), 0);
  EXPECT_THAT(win32::WindowControlIds(window), IsEmpty());
  EXPECT_EQ(win32::DlgItemText(window, 12), "");
  EXPECT_THAT(win32::DlgItemHistory(window, 12), IsEmpty());
  EXPECT_THAT(win32::OpenWindows(), IsEmpty());
  EXPECT_EQ(win32::WindowsCreated(), 1);

  // Not even after a Reset may a new window take the old handle.
  win32::Reset();
  // The first window is long gone, so a scheme that started numbering again after Reset would hand
  // out the same value here.
  HWND next = Create(kHiddenDialog);
  EXPECT_NE(next, window);
  // Writing through the old handle must fail and leave the new window's control 12 at its template
  // text.
  EXPECT_EQ(SetDlgItemTextA(window, 12, "x"), FALSE);
  EXPECT_EQ(win32::DlgItemText(next, 12), "Label");
}

TEST_F(Win32Window, ResetForgetsEverything) {
  int observed = 0;
  // The lines up to Reset put something into each kind of state: observer, handler, window, queue,
  // box record and call list.
  win32::SetItemTextObserver([&](HWND, int, const std::string&) { ++observed; });
  win32::SetMessageBoxHandler([](const win32::MessageBoxCall&) { return IDNO; });
  HWND window = Create(kHiddenDialog);
  win32::PostMessageStub(window, kUserMessage, 0, 0);
  MessageBoxA(nullptr, "text", "caption", MB_YESNO);

  win32::Reset();
  EXPECT_FALSE(win32::IsWindowOpen(window));
  EXPECT_THAT(win32::OpenWindows(), IsEmpty());
  EXPECT_EQ(win32::WindowsCreated(), 0);
  EXPECT_EQ(win32::QueuedMessages(), 0);
  EXPECT_THAT(win32::Calls(), IsEmpty());
  EXPECT_THAT(win32::MessageBoxes(), IsEmpty());

  // The default handler and no observer are back.
  testing::internal::CaptureStderr();
  EXPECT_EQ(MessageBoxA(nullptr, "text", "caption", MB_YESNO), IDYES);
  testing::internal::GetCapturedStderr();
  // The change is made on a new window, as Reset closed the old one. A surviving observer would
  // raise observed to 1.
  SetDlgItemTextA(Create(kHiddenDialog), 12, "x");
  EXPECT_EQ(observed, 0);
}

TEST_F(Win32Window, MessagePumpDispatchesPostedMessagesInOrderAndEmptiesTheQueue) {
  HWND window = Create(kHiddenDialog);
  ASSERT_NE(window, nullptr);
  win32::PostMessageStub(window, kUserMessage, 1, 10);
  win32::PostMessageStub(window, kUserMessage + 1, 2, 20);
  EXPECT_EQ(win32::QueuedMessages(), 2);

  std::vector<LRESULT> results;
  MSG message;
  // PM_REMOVE takes each message out, which is what ends the loop. The third, failing call is the
  // lone PeekMessageA at the end of the recorded calls.
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    // TranslateMessage reports TRUE only for key messages, and none is posted here.
    EXPECT_EQ(TranslateMessage(&message), FALSE);
    results.push_back(DispatchMessageA(&message));
  }

  EXPECT_EQ(win32::QueuedMessages(), 0);
  EXPECT_THAT(DeliveredMessages, ElementsAre(Delivered{window, WM_INITDIALOG, 0, 0},
                                             Delivered{window, kUserMessage, 1, 10},
                                             Delivered{window, kUserMessage + 1, 2, 20}));
  // Dispatch hands back the procedure's own result, l * 2: 10 gives 20 and 20 gives 40.
  EXPECT_THAT(results, ElementsAre(20, 40));
  EXPECT_THAT(win32::Calls(), ElementsAre("CreateDialogParamA 201", "PeekMessageA",
                                          "TranslateMessage", "DispatchMessageA", "PeekMessageA",
                                          "TranslateMessage", "DispatchMessageA", "PeekMessageA"));
}

TEST_F(Win32Window, PeekMessageHonoursWindowAndRangeFilters) {
  HWND a = Create(kHiddenDialog);
  HWND b = Create(kHiddenDialog);
  win32::PostMessageStub(a, 100, 0, 0);
  // Posted to no window, so it belongs to the thread alone.
  win32::PostMessageStub(nullptr, 200, 0, 0);
  win32::PostMessageStub(b, 300, 0, 0);
  // In PeekMessageA a window of -1 selects only messages posted without a window.
  const HWND threadOnly = reinterpret_cast<HWND>(static_cast<std::intptr_t>(-1));

  // The queue holds 100 for a, 200 for no window and 300 for b. A range of 0 to 0 means no range
  // filter. With 150 to 350, no window filter gives 200, the first in range, while a gives nothing
  // because its only message is 100.
  const struct {
    HWND window;
    UINT first, last;
    UINT expected;  // 0: none
  } cases[] = {
      {nullptr, 0, 0, 100},     {b, 0, 0, 300},   {threadOnly, 0, 0, 200},
      {nullptr, 150, 350, 200}, {a, 150, 350, 0}, {nullptr, 400, 500, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "range " << c.first << "-" << c.last);
    MSG message{};
    // PM_NOREMOVE leaves the queue as it was, so every case looks at the same three messages.
    const BOOL found = PeekMessageA(&message, c.window, c.first, c.last, PM_NOREMOVE);
    EXPECT_EQ(found, c.expected != 0 ? TRUE : FALSE);
    if (found) {
      EXPECT_EQ(message.message, c.expected);
    }
    EXPECT_EQ(win32::QueuedMessages(), 3);
  }

  MSG message{};
  // Removal follows the filter too: b's message is taken although two older ones wait before it,
  // and those two remain.
  ASSERT_EQ(PeekMessageA(&message, b, 0, 0, PM_REMOVE), TRUE);
  EXPECT_EQ(message.hwnd, b);
  EXPECT_EQ(win32::QueuedMessages(), 2);
  EXPECT_EQ(PeekMessageA(&message, b, 0, 0, PM_REMOVE), FALSE);
}

TEST_F(Win32Window, DispatchWithoutALiveWindowReachesNoProcedure) {
  HWND window = Create(kHiddenDialog);
  win32::PostMessageStub(window, kUserMessage, 0, 5);
  win32::PostMessageStub(nullptr, kUserMessage, 0, 6);
  // The window goes only after the message was posted to it, so the post itself had a live target.
  DestroyWindow(window);
  // Drops the WM_INITDIALOG logged at creation, so that anything found later came from a dispatch.
  DeliveredMessages.clear();

  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) EXPECT_EQ(DispatchMessageA(&message), 0);
  // The posted l values 5 and 6 are not zero, so a procedure that ran would have returned 10 or 12
  // as well as left an entry here.
  EXPECT_THAT(DeliveredMessages, IsEmpty());
  EXPECT_EQ(DispatchMessageA(nullptr), 0);
}

}  // namespace
