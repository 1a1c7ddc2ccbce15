// The application object, the framework's start and end, and message boxes.
#include "framework/app.h"
#include "framework/records.h"

#include <QApplication>
#include <QDialog>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace {

// The application object registers itself in this pointer when constructed, and the other
// functions here reach it through AfxGetApp. AfxWinMain needs that object to exist already: it
// starts the toolkit, lets the object initialise and run the event loop, then takes the toolkit
// down. A message box is built from toolkit widgets, so it can be shown only between AfxWinInit
// and AfxWinTerm.
CWinApp* application = nullptr;
HINSTANCE resourceModule = nullptr;
std::unique_ptr<QApplication> toolkit;

// The program file's name without its directories.
std::string baseName(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    // A path without a slash is returned whole; "/opt/demo/viewer" gives "viewer".
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Line breaks as the label reads them: "\r\n", "\r" and "\n" each end a line.
QString lineBreaksAsNewlines(const char* text) {
    QString shown = QString::fromUtf8(text != nullptr ? text : "");
    // The pair must go first: otherwise "a\r\nb" would become two line breaks instead of one.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return shown;
}

} // namespace

CWinApp::CWinApp(LPCSTR appName) : m_pszAppName(nullptr) {
    if (appName != nullptr) {
        title_ = appName;
        // This points into title_'s own buffer, so a later change to title_ must set the pointer
        // again.
        m_pszAppName = title_.c_str();
    }
    application = this;
}

CWinApp::~CWinApp() {
    // If a later object has registered itself, its registration stays.
    if (application == this) {
        application = nullptr;
    }
}

BOOL CWinApp::InitInstance() {
    return TRUE;
}

int CWinApp::Run() {
    return QApplication::exec();
}

int CWinApp::ExitInstance() {
    return 0;
}

BOOL CWinApp::Enable3dControls() {
    return TRUE;
}

void CWinApp::OnHelp() {}

CWinApp* AfxGetApp() {
    return application;
}

int AfxWinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand) {
    CWinApp* app = AfxGetApp();
    if (app == nullptr || !AfxWinInit(instance, previous, commandLine, showCommand)) {
        return -1;
    }
    // When InitInstance returns false, the event loop is never entered and ExitInstance supplies
    // the exit code.
    const int result = app->InitInstance() ? app->Run() : app->ExitInstance();
    AfxWinTerm();
    return result;
}

BOOL AfxWinInit(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    // The toolkit gets the program's name and nothing else.
    static std::string programName;
    // QApplication keeps references to the argument count and array, so they must outlive this
    // call; hence the static storage.
    static char* arguments[2];
    static int argumentCount = 1;
    programName = instance != nullptr && instance->fileName != nullptr ? instance->fileName : "";
    arguments[0] = programName.data();
    arguments[1] = nullptr;
    argumentCount = 1;
    toolkit = std::make_unique<QApplication>(argumentCount, arguments);

    AfxSetResourceHandle(instance);
    if (CWinApp* app = AfxGetApp()) {
        app->m_hInstance = instance;
        // A name given to the constructor wins; the file name is only the fallback.
        if (app->m_pszAppName == nullptr) {
            app->title_ = baseName(programName);
            app->m_pszAppName = app->title_.c_str();
        }
    }
    return TRUE;
}

void AfxWinTerm() {
    // Destroys the QApplication here rather than leaving it to the destruction of static objects
    // after main.
    toolkit.reset();
}

HINSTANCE AfxGetResourceHandle() {
    return resourceModule;
}

void AfxSetResourceHandle(HINSTANCE module) {
    resourceModule = module;
}

HINSTANCE AfxFindResourceHandle(LPCSTR, LPCSTR) {
    return resourceModule;
}

void AfxEnableControlContainer(COccManager*) {}

int AfxMessageBox(LPCSTR text, UINT, UINT) {
    CWinApp* app = AfxGetApp();
    // An open modal dialog owns the box ahead of the main window. With neither, the box has no
    // owner.
    QWidget* owner = QApplication::activeModalWidget();
    if (owner == nullptr && app != nullptr && app->m_pMainWnd != nullptr &&
        app->m_pMainWnd->m_hWnd != nullptr) {
        owner = app->m_pMainWnd->m_hWnd->widget;
    }
    QDialog box(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    box.setObjectName(QStringLiteral("messageBox"));
    box.setWindowTitle(
        QString::fromUtf8(app != nullptr && app->m_pszAppName != nullptr ? app->m_pszAppName : ""));
    box.setFont(framework::dialogFont("굴림", 9));

    // The texts are XML: plain text only, never read as markup.
    auto* message = new QLabel(&box);
    message->setObjectName(QStringLiteral("messageText"));
    message->setTextFormat(Qt::PlainText);
    message->setText(lineBreaksAsNewlines(text));

    auto* ok = new QPushButton(QStringLiteral("확인"), &box);
    ok->setDefault(true);
    ok->setMinimumWidth(ok->fontMetrics().averageCharWidth() * 12);
    QObject::connect(ok, &QPushButton::clicked, &box, &QDialog::accept);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(&box);
    // Keeps the box at the size its contents ask for, so the user can't resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->setContentsMargins(18, 18, 18, 12);
    layout->setSpacing(16);
    layout->addWidget(message);
    layout->addLayout(buttons);

    // Blocks until the box closes. The result is ignored, so closing it by the title bar also
    // returns IDOK.
    box.exec();
    // As the box goes, its owner becomes the active window again.
    if (owner != nullptr) {
        owner->activateWindow();
    }
    return IDOK;
}
