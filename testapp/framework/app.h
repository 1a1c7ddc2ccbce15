// The application object and the framework's global functions.
#ifndef TOVELIN_FRAMEWORK_APP_H
#define TOVELIN_FRAMEWORK_APP_H

#include "framework/types.h"
#include "framework/wnd.h"

#include <string>

class COccManager;

/// The module that holds the named resource of that kind: the resource
/// module (there is one).
HINSTANCE AfxFindResourceHandle(LPCSTR name, LPCSTR type);

/// The application. Exactly one exists, made before the framework starts.
class CWinApp : public CCmdTarget {
public:
    /// With no name the title is taken from the program file's name.
    explicit CWinApp(LPCSTR appName = nullptr);
    ~CWinApp() override;
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    LPCSTR m_pszAppName; ///< the title: the caption of every message box
    HINSTANCE m_hInstance = nullptr;
    CWnd* m_pMainWnd = nullptr;

    /// Called once at start; FALSE ends the program without a message loop.
    virtual BOOL InitInstance();
    /// The message loop, when InitInstance returned TRUE; returns the exit code.
    virtual int Run();
    /// Called at the end; returns the program's exit code.
    virtual int ExitInstance();

    /// Three-dimensional controls are the only kind here; returns TRUE.
    BOOL Enable3dControls();
    /// The icon group with that number from the resources; null if missing.
    HICON LoadIcon(UINT id) const {
        return ::LoadIconA(AfxFindResourceHandle(MAKEINTRESOURCEA(id), RT_GROUP_ICON),
                           MAKEINTRESOURCEA(id));
    }

    /// The standard help command. There is no help file, so it does nothing.
    void OnHelp();

private:
    friend BOOL AfxWinInit(HINSTANCE, HINSTANCE, LPSTR, int);
    std::string title_;
};

/// The application object; null before it is made.
CWinApp* AfxGetApp();

/// Starts the framework on the program's module: AfxWinInit, then the
/// application's InitInstance, then Run or ExitInstance, then AfxWinTerm.
/// The command line is not read. Returns the exit code.
int AfxWinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand);
/// Starts the toolkit, given only the program's name, and makes the module
/// the resource module; sets the title when the application has no name.
BOOL AfxWinInit(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand);
/// Shuts the toolkit down; windows must be gone by then.
void AfxWinTerm();

/// The module that resources are loaded from.
HINSTANCE AfxGetResourceHandle();
void AfxSetResourceHandle(HINSTANCE module);

/// Dialogs here hold no ActiveX controls; nothing to set up.
void AfxEnableControlContainer(COccManager* manager = nullptr);

/// Shows a modal box with the text as plain text, line breaks and TABs kept,
/// and one OK button; the caption is the application's title. Returns IDOK
/// once the box is closed.
int AfxMessageBox(LPCSTR text, UINT type = MB_OK, UINT helpId = 0);

#endif
