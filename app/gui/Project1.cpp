// Project1: the window program's main block. Creates the main form and runs the event loop
// until the window is closed.
#include "app/gui/Unit1.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName("pressglint-gui");
    pressglint::TForm1 form;
    pressglint::Form1 = &form;
    form.show();
    const int status = QApplication::exec();
    pressglint::Form1 = nullptr;
    return status;
}
