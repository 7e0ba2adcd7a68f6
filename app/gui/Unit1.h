#pragma once
/// \file
/// Unit1: TForm1, the converter's window ("TIFF -> PDF Konverter"). Laid out at 96 dpi as
/// fixed geometry: source and target edits with browse buttons, the "Konvertieren" button
/// and a progress bar that is shown while a conversion runs.

#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <functional>

namespace pressglint {

class TForm1 : public QWidget {
public:
    explicit TForm1(QWidget* parent = nullptr);

    /// "..." beside EFrom: OpenDialog1; an accepted name goes into EFrom, Cancel keeps it.
    void Button2Click();
    /// "..." beside ETo: OpenDialog2; an accepted name goes into ETo, Cancel keeps it.
    void Button3Click();
    /// "Konvertieren": converts EFrom's TIFF into ETo's PDF (nothing when either is empty),
    /// with PB advancing once per frame; an error is shown as "ClassName: Message"; after
    /// success the PDF is opened with the desktop's viewer.
    void Button1Click();

    /// Runs a file dialog modally and returns true when it was accepted. Replaceable so a
    /// test can answer the dialog.
    std::function<bool(QFileDialog& dialog)> ExecuteDialog;
    /// Shows an error text in a message box. Replaceable so a test can read it.
    std::function<void(const QString& text)> ShowMessage;

    // The controls, owned by the form (Qt parent).
    QLabel* Label1;
    QLabel* Label2;
    QPushButton* Button1;
    QLineEdit* EFrom;
    QPushButton* Button2;
    QLineEdit* ETo;
    QPushButton* Button3;
    QProgressBar* PB;
    QFileDialog* OpenDialog1;
    QFileDialog* OpenDialog2;

private:
    void Browse(QFileDialog& dialog, QLineEdit& edit);
};

/// The main form, while the program's main block runs.
extern TForm1* Form1;

} // namespace pressglint
