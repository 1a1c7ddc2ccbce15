// TestTovelin's start-up: the framework is given the program's module and
// runs the application object; the command line is not read.
#include "framework/framework.h"
#include "resources.h"

int main(int argc, char* argv[]) {
    ModuleRecord program{argc > 0 ? argv[0] : "TestTovelin", &testTovelinResources};
    char noCommandLine[] = "";
    return AfxWinMain(&program, nullptr, noCommandLine, SW_SHOWNORMAL);
}
