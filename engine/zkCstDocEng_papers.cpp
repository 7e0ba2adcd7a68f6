// The paper table: width and height in inches, portrait, indexed by TzkPaperSize.
#include "engine/zkCstDocEng.h"

namespace pressglint {

const std::array<TzkPaperDimension, CPaperSizeCount> CPaperDimensions = {{
    {8.5, 11},          // Letter
    {8.5, 11},          // LetterSmall
    {11, 17},           // Tabloid
    {17, 11},           // Ledger
    {8.5, 14},          // Legal
    {5.5, 8.5},         // Statement
    {7.25, 10.5},       // Executive
    {11.6929, 16.5354}, // A3
    {8.2677, 11.6929},  // A4
    {8.2677, 11.6929},  // A4Small
    {5.8267, 8.2677},   // A5
    {9.8425, 13.8976},  // B4
    {6.9291, 9.8425},   // B5
    {8.5, 13},          // Folio
    {8.4645, 10.8267},  // Quarto
    {10, 14},           // ps10X14
    {10, 17},           // ps11X17
    {8.5, 11},          // Note
    {4.125, 9.5},       // Env10
    {4.5, 10.375},      // Env11
    {4.75, 11},         // Env12
    {5, 11.5},          // Env14
    {17, 22},           // CSheet
    {22, 34},           // DSheet
    {34, 44},           // ESheet
    {4.3307, 8.6614},   // EnvDL
    {6.3779, 9.0157},   // EnvC5
    {12.7559, 18.0314}, // EnvC3
    {9.1057, 12.7559},  // EnvC4
    {4.4881, 6.3779},   // EnvC6
    {4.4881, 9.0157},   // EnvC65
    {9.8425, 13.8976},  // EnvB4
    {6.9291, 9.8425},   // EnvB5
    {6.9291, 4.9212},   // EnvB6
    {4.3307, 9.0551},   // EnvItaly
    {3.875, 7.5},       // EnvMonarch
    {3.625, 6.5},       // EnvPersonal
    {14.875, 11},       // FanfoldUS
    {8.5, 12},          // FanfoldStdGerman
    {9.8425, 13.8976},  // ISOB4
    {0, 0},             // Custom
}};

} // namespace pressglint
