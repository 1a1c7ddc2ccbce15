// TestTovelin's application object and dialogs.
#include "shell.h"

#include "scenarios.h"

namespace tovelin {

namespace {

// Shows each text of a scenario in a message box, and returns once the box
// has been closed.
class MessageBoxSink final : public MessageSink {
public:
    void show(const char* text) override { AfxMessageBox(text, MB_OK, 0); }
};

// Runs a scenario to its end inside the caller, so a button's handler returns only after the last
// box has been closed. The sink keeps no state, and a new one serves each run.
void runWithMessageBoxes(void (*scenario)(MessageSink&)) {
    MessageBoxSink sink;
    scenario(sink);
}

} // namespace

// No start-up code names this object; the framework reaches it through AfxGetApp, as TestDialog's
// constructor does to load its icon.
TestApp theApp;

BEGIN_MESSAGE_MAP(TestApp, CWinApp)
ON_COMMAND(ID_HELP, CWinApp::OnHelp)
END_MESSAGE_MAP()

BOOL TestApp::InitInstance() {
    AfxEnableControlContainer();
    Enable3dControls();

    TestDialog dialog;
    m_pMainWnd = &dialog;
    // The result is ignored, so the program ends the same way whichever button or command closes
    // the dialog.
    dialog.DoModal();

    // The dialog has been closed: end the program instead of starting the
    // application's message loop.
    return FALSE;
}

// The handlers below are not virtual: a button or window message reaches its handler only through
// its entry here.
BEGIN_MESSAGE_MAP(TestDialog, CDialog)
ON_WM_SYSCOMMAND()
ON_WM_PAINT()
ON_WM_QUERYDRAGICON()
ON_BN_CLICKED(IDC_TEST1, OnTest1)
ON_BN_CLICKED(IDC_TEST2, OnTest2)
ON_BN_CLICKED(IDC_TEST3, OnTest3)
ON_BN_CLICKED(IDC_TEST4, OnTest4)
ON_BN_CLICKED(IDC_TEST5, OnTest5)
ON_BN_CLICKED(IDC_TEST6, OnTest6)
ON_BN_CLICKED(IDC_TEST7, OnTest7)
ON_BN_CLICKED(IDC_TEST8, OnTest8)
ON_BN_CLICKED(IDC_TEST9, OnTest9)
ON_BN_CLICKED(IDC_TEST10, OnTest10)
ON_BN_CLICKED(IDC_TEST11, OnTest11)
ON_BN_CLICKED(IDC_TEST12, OnTest12)
END_MESSAGE_MAP()

TestDialog::TestDialog(CWnd* parent)
    : CDialog(IDD, parent), icon(AfxGetApp()->LoadIcon(IDR_MAINFRAME)) {}

void TestDialog::DoDataExchange(CDataExchange* exchange) {
    CDialog::DoDataExchange(exchange);
}

BOOL TestDialog::OnInitDialog() {
    CDialog::OnInitDialog();

    // FALSE asks for this window's own copy of the menu, which may be changed; TRUE would reset
    // it.
    if (CMenu* systemMenu = GetSystemMenu(FALSE)) {
        CString aboutItem;
        aboutItem.LoadString(IDS_ABOUTBOX);
        if (!aboutItem.IsEmpty()) {
            systemMenu->AppendMenu(MF_SEPARATOR);
            // This item has to stay last, because the screenshot program opens the about box by
            // triggering the menu's last action.
            systemMenu->AppendMenu(MF_STRING, IDM_ABOUTBOX, aboutItem);
        }
    }

    // TRUE sets the large icon, FALSE the small one.
    SetIcon(icon, TRUE);
    SetIcon(icon, FALSE);
    return TRUE;
}

void TestDialog::OnSysCommand(UINT id, LPARAM lParam) {
    // The system uses the low four bits of a WM_SYSCOMMAND id itself, so they are masked off:
    // 0xF012 compares as 0xF010. IDM_ABOUTBOX must therefore have those bits clear to match.
    if ((id & 0xFFF0) == IDM_ABOUTBOX) {
        AboutDialog about;
        about.DoModal();
    } else {
        CDialog::OnSysCommand(id, lParam);
    }
}

void TestDialog::OnPaint() {
    if (!IsIconic()) {
        CDialog::OnPaint();
        return;
    }
    // Made only after the iconic check, since the default OnPaint does its own painting. Its
    // destructor ends the paint.
    CPaintDC context(this);
    SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(context.GetSafeHdc()), 0);

    // The icon in the middle of the client area.
    const int iconWidth = GetSystemMetrics(SM_CXICON);
    const int iconHeight = GetSystemMetrics(SM_CYICON);
    CRect client;
    GetClientRect(&client);
    // Adding 1 rounds an odd remainder up: width 37 with a 32-wide icon gives (5 + 1) / 2 = 3.
    const int x = (client.Width() - iconWidth + 1) / 2;
    const int y = (client.Height() - iconHeight + 1) / 2;
    context.DrawIcon(x, y, icon);
}

HCURSOR TestDialog::OnQueryDragIcon() {
    return icon;
}

void TestDialog::OnTest1() {
    runWithMessageBoxes(runTest1);
}
void TestDialog::OnTest2() {
    runWithMessageBoxes(runTest2);
}
void TestDialog::OnTest3() {
    runWithMessageBoxes(runTest3);
}
void TestDialog::OnTest4() {
    runWithMessageBoxes(runTest4);
}
void TestDialog::OnTest5() {
    runWithMessageBoxes(runTest5);
}
void TestDialog::OnTest6() {
    runWithMessageBoxes(runTest6);
}
void TestDialog::OnTest7() {
    runWithMessageBoxes(runTest7);
}
void TestDialog::OnTest8() {
    runWithMessageBoxes(runTest8);
}
void TestDialog::OnTest9() {
    runWithMessageBoxes(runTest9);
}
void TestDialog::OnTest10() {
    runWithMessageBoxes(runTest10);
}
void TestDialog::OnTest11() {
    runWithMessageBoxes(runTest11);
}
void TestDialog::OnTest12() {
    runWithMessageBoxes(runTest12);
}

// The map has no entries, but DECLARE_MESSAGE_MAP in the class still needs this definition.
BEGIN_MESSAGE_MAP(AboutDialog, CDialog)
END_MESSAGE_MAP()

AboutDialog::AboutDialog() : CDialog(IDD) {}

void AboutDialog::DoDataExchange(CDataExchange* exchange) {
    CDialog::DoDataExchange(exchange);
}

} // namespace tovelin
