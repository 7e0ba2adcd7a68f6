#include "app/gui/Unit1.h"

#include "app/Conversion.h"
#include "app/Inputs.h"

#include <QCoreApplication>
#include <QMessageBox>

#include <algorithm>
#include <exception>

namespace pressglint {

TForm1* Form1 = nullptr;

namespace {

template <typename W> W* Place(W* widget, int left, int top, int width, int height) {
    widget->setGeometry(left, top, width, height);
    return widget;
}

QFileDialog* MakeDialog(QWidget* parent, const QString& filter, QFileDialog::FileMode mode) {
    auto* dialog = new QFileDialog(parent);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setNameFilter(filter);
    dialog->setFileMode(mode);
    return dialog;
}

} // namespace

TForm1::TForm1(QWidget* parent)
    : QWidget(parent), Label1(Place(new QLabel("Quelle:", this), 8, 11, 34, 13)),
      Label2(Place(new QLabel("Ziel:", this), 8, 40, 20, 13)),
      Button1(Place(new QPushButton("Konvertieren", this), 48, 62, 267, 27)),
      EFrom(Place(new QLineEdit(this), 48, 8, 236, 21)),
      Button2(Place(new QPushButton("...", this), 290, 6, 25, 25)),
      ETo(Place(new QLineEdit(this), 48, 35, 236, 21)),
      Button3(Place(new QPushButton("...", this), 290, 33, 25, 25)),
      PB(Place(new QProgressBar(this), 8, 95, 307, 17)),
      // The file must exist. Besides the TIFF filter, one for every kind the converter reads
      // (told by content), chosen at first.
      OpenDialog1(MakeDialog(this, "Multi-Page-TIFF (*.tiff)", QFileDialog::ExistingFile)),
      // A new name may be typed.
      OpenDialog2(MakeDialog(this, "PDF (*.pdf)", QFileDialog::AnyFile)) {
    const QString images = QString("TIFF, JPEG, PNG, BMP (") + InputFilePatterns + ")";
    OpenDialog1->setNameFilters({"Multi-Page-TIFF (*.tiff)", images});
    OpenDialog1->selectNameFilter(images);
    setWindowTitle("TIFF -> PDF Konverter");
    setFixedSize(323, 118);
    QFont font("Tahoma");
    font.setPixelSize(11);
    setFont(font);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::Button));
    setPalette(palette);
    setAutoFillBackground(true);
    // Labels size themselves to their text, so a font wider than Tahoma never clips them.
    for (QLabel* label : {Label1, Label2}) {
        label->resize(std::max(label->width(), label->sizeHint().width()), label->height());
    }

    PB->setRange(0, 100);
    PB->setValue(0);
    PB->setTextVisible(false);
    PB->setVisible(false);

    setTabOrder(Button1, EFrom);
    setTabOrder(EFrom, Button2);
    setTabOrder(Button2, ETo);
    setTabOrder(ETo, Button3);
    Button1->setFocus();

    ExecuteDialog = [](QFileDialog& dialog) { return dialog.exec() == QDialog::Accepted; };
    ShowMessage = [this](const QString& text) {
        QString shown = text;
        shown.replace("\r\n", "\n");
        QMessageBox::critical(this, windowTitle(), shown);
    };

    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
}

void TForm1::Browse(QFileDialog& dialog, QLineEdit& edit) {
    if (!edit.text().isEmpty()) {
        dialog.selectFile(edit.text());
    }
    if (ExecuteDialog(dialog)) {
        const QStringList files = dialog.selectedFiles();
        if (!files.isEmpty()) {
            edit.setText(files.front());
        }
    }
}

void TForm1::Button2Click() {
    Browse(*OpenDialog1, *EFrom);
}

void TForm1::Button3Click() {
    Browse(*OpenDialog2, *ETo);
}

void TForm1::Button1Click() {
    if (EFrom->text().isEmpty() || ETo->text().isEmpty()) {
        return;
    }
    // Every conversion starts the bar from 0.
    PB->setRange(0, 100);
    PB->setValue(0);
    PB->setVisible(true);
    const auto keepPainted = [] {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    keepPainted();
    try {
        TConversionOptions options;
        options.PageSize = TPageSizeRule::psPixels;
        options.OpenAfterCreate = true;
        ConvertTiffToPdf(EFrom->text().toStdString(), ETo->text().toStdString(), options,
                         [this, &keepPainted](unsigned done, unsigned total) {
                             if (done == 0) {
                                 PB->setRange(0, static_cast<int>(total));
                             }
                             PB->setValue(static_cast<int>(done));
                             keepPainted();
                         });
    } catch (const std::exception& e) {
        ShowMessage(QString::fromStdString(ErrorText(e)));
    }
    PB->setVisible(false);
}

} // namespace pressglint
