// TestTovelin's application object and dialogs: the main dialog with the
// twelve "Test" buttons, and the about box of its system menu.
#ifndef TOVELIN_TESTAPP_SHELL_H
#define TOVELIN_TESTAPP_SHELL_H

#include "framework/framework.h"
#include "resources.h"

namespace tovelin {

/// The application: runs the main dialog, then ends the program.
class TestApp : public CWinApp {
public:
    /// Runs the main dialog modally; returns FALSE once it has been closed.
    BOOL InitInstance() override;

    DECLARE_MESSAGE_MAP()
};

/// The main dialog: a "Test" button and a label for each scenario.
class TestDialog : public CDialog {
public:
    enum { IDD = IDD_TESTTOVELIN_DIALOG };

    /// Makes the dialog from template 102 and loads icon 128.
    explicit TestDialog(CWnd* parent = nullptr);

protected:
    HICON icon; ///< shared, never released

    void DoDataExchange(CDataExchange* exchange) override;
    /// Adds the about box to the system menu and sets the window icons.
    BOOL OnInitDialog() override;
    /// The about box for IDM_ABOUTBOX; everything else by default.
    void OnSysCommand(UINT id, LPARAM lParam);
    /// Draws the icon when minimised; everything else by default.
    void OnPaint();
    /// The picture shown while the minimised window is dragged.
    HCURSOR OnQueryDragIcon();

    void OnTest1();
    void OnTest2();
    void OnTest3();
    void OnTest4();
    void OnTest5();
    void OnTest6();
    void OnTest7();
    void OnTest8();
    void OnTest9();
    void OnTest10();
    void OnTest11();
    void OnTest12();

    DECLARE_MESSAGE_MAP()
};

/// The about box: the icon, the version and an OK button.
class AboutDialog : public CDialog {
public:
    enum { IDD = IDD_ABOUTBOX };

    AboutDialog();

protected:
    void DoDataExchange(CDataExchange* exchange) override;

    DECLARE_MESSAGE_MAP()
};

/// The one application object.
extern TestApp theApp;

} // namespace tovelin

#endif
