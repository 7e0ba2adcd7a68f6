// Writes a two-page PDF through the installed engine: the smallest program another project
// would write against find_package(Pressglint).
#include "pdf/zkPDFEng.h"

#include <exception>
#include <iostream>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: consumer OUTPUT-BASENAME\n";
        return 2;
    }
    try {
        pressglint::TzkPDFEngine engine;
        engine.SetFileName(argv[1]);
        engine.Preferences().SetShowSetupDialog(false);
        engine.Preferences().SetOpenAfterCreate(false);
        engine.BeginDoc();
        engine.NewPage();
        engine.EndDoc();
    } catch (const std::exception& e) {
        std::cerr << e.what() << '\n';
        return 1;
    }
    return 0;
}
