// Takes the pictures of docs/images from the real program on Qt's offscreen
// platform: the main dialog, the about box opened from its system menu, and
// the first message box of test 1. Usage: tovelin-screenshots DIRECTORY
#include "framework/framework.h"
#include "resources.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QPointer>
#include <QPushButton>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Acts on each dialog as soon as it is shown, inside its modal loop.
class Photographer : public QObject {
public:
    explicit Photographer(std::string directory) : directory_(std::move(directory)) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* dialog = qobject_cast<QDialog*>(watched);
        if (event->type() == QEvent::Show && dialog != nullptr && dialog->isWindow()) {
            QPointer<QDialog> shown(dialog);
            QMetaObject::invokeMethod(
                this,
                [this, shown] {
                    if (shown)
                        act(shown);
                },
                Qt::QueuedConnection);
        }
        return false;
    }

    bool allTaken() const { return taken_ == 3; }

private:
    void save(QDialog* dialog, const char* name) {
        const std::string path = directory_ + "/" + name;
        if (dialog->grab().save(QString::fromStdString(path))) {
            ++taken_;
            std::printf("%s\n", path.c_str());
        }
    }

    static QPushButton* buttonWithId(QDialog* dialog, int id) {
        for (auto* button : dialog->findChildren<QPushButton*>()) {
            if (button->property("controlId").toInt() == id) {
                return button;
            }
        }
        return nullptr;
    }

    void act(QDialog* dialog) {
        const QString name = dialog->objectName();
        if (name == QStringLiteral("dialog102")) {
            save(dialog, "main-dialog.png");
            // The about box, from the last item of the system menu.
            if (auto* menu = dialog->findChild<QMenu*>(QStringLiteral("systemMenu"))) {
                menu->actions().last()->trigger();
            }
            // Test 1; then close the dialog, which ends the program.
            if (QPushButton* test1 = buttonWithId(dialog, IDC_TEST1)) {
                test1->click();
            }
            dialog->close();
        } else if (name == QStringLiteral("dialog100")) {
            save(dialog, "about-box.png");
            buttonWithId(dialog, IDOK)->click();
        } else if (name == QStringLiteral("messageBox")) {
            if (!messageTaken_) {
                save(dialog, "message-box.png");
                messageTaken_ = true;
            }
            dialog->findChild<QPushButton*>()->click();
        }
    }

    std::string directory_;
    int taken_ = 0;
    bool messageTaken_ = false;
};

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tovelin-screenshots DIRECTORY\n");
        return 2;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ModuleRecord program{"TestTovelin", &testTovelinResources};
    char noCommandLine[] = "";
    if (!AfxWinInit(&program, nullptr, noCommandLine, SW_SHOWNORMAL)) {
        return 1;
    }
    Photographer watcher(argv[1]);
    qApp->installEventFilter(&watcher);
    AfxGetApp()->InitInstance();
    qApp->removeEventFilter(&watcher);
    const bool complete = watcher.allTaken();
    AfxWinTerm();
    return complete ? 0 : 1;
}
