#include "app/gui/Unit1.h"

#include "app/Conversion.h"
#include "app/Inputs.h"
#include "engine/zkCstDocEng.h"
#include "pdf/zkCstPDFEng.h"

#include "platform/os/Shell.h"

#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QFormLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMessageBox>
#include <QMimeData>
#include <QSettings>
#include <QShortcut>
#include <QUrl>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <map>
#include <utility>

namespace pressglint {

TForm1* Form1 = nullptr;

const QString TForm1::CStateDone = "fertig";
const QString TForm1::CStateCancelled = "abgebrochen";
const QString TForm1::CStateSameTarget = "Fehler: gleiche PDF-Datei wie eine Datei davor";

namespace {

/// The bottom row: the bar alone when idle (hidden), shortened beside "Abbrechen" while
/// converting. Below it the list, when there is one.
constexpr int CBaseHeight = 118;
constexpr QRect CBarGeometry{8, 95, 307, 17};
constexpr QRect CBarBesideCancel{8, 95, 226, 17};
constexpr QRect CCancelGeometry{240, 92, 75, 23};
constexpr QRect COptionsGeometry{8, 94, 90, 20};
constexpr int COptionsHeight = 138;
constexpr int CListHeight = 160;
constexpr int CMergeHeight = 19;

/// Raised by the progress callback when the user cancels: the conversion stops after the
/// page just drawn and abandons its document.
PRESSGLINT_DECLARE_ERROR(ECancelled, Exception);

/// The choices of the options area and the names they are remembered by (the command
/// line's).
template <typename T> struct TChoice {
    const char* Text;
    const char* Name;
    T Value;
};
const TChoice<TPageSizeRule> CPageSizes[] = {
    {"1 Pixel = 1/96 Zoll", "pixels", TPageSizeRule::psPixels},
    {"Aus der Auflösung der Datei", "dpi", TPageSizeRule::psResolution},
};
const TChoice<TzkBilevelCoding> CBilevels[] = {
    {"Group 4", "g4", TzkBilevelCoding::bcGroup4},
    {"JBIG2, verlustfrei", "jbig2", TzkBilevelCoding::bcJBIG2},
};
const TChoice<TConversionMode> CModes[] = {
    {"JPEG, wie bisher", "window", TConversionMode::cmJPEG},
    {"JPEG, einmal kodiert", "jpeg", TConversionMode::cmJPEGOnce},
    {"Verlustfrei", "lossless", TConversionMode::cmLossless},
    {"Automatisch: nichts verlieren", "auto", TConversionMode::cmAuto},
};

/// Where the window's choices are kept between runs.
std::unique_ptr<QSettings> Settings() {
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, "pressglint",
                                       "pressglint-gui");
}

/// The source of several merged ones whose page failed after `drawn` pages with `error`,
/// -1 when the error is the target's or no single source is to blame.
int FailedSource(const std::vector<unsigned>& sourcePages, unsigned drawn,
                 const std::exception& error) {
    if (sourcePages.size() < 2 || dynamic_cast<const EFileCreateError*>(&error) != nullptr ||
        dynamic_cast<const ETargetIsSource*>(&error) != nullptr) {
        return -1;
    }
    unsigned end = 0;
    for (std::size_t i = 0; i < sourcePages.size(); ++i) {
        end += sourcePages[i];
        if (drawn < end) {
            return static_cast<int>(i);
        }
    }
    return -1; // every page was drawn: finishing the PDF failed
}

/// The list row's text for a failed file.
QString FailedState(const std::string& error) {
    return "Fehler: " + QString::fromStdString(error);
}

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

/// One PDF to write: its sources (with their list rows, none for EFrom's file) and the
/// outcome, filled in by the worker.
struct TForm1::TJob {
    std::vector<std::string> Sources;
    std::vector<int> Rows;
    std::string Target;
    unsigned Pages = 0;
    std::vector<unsigned> SourcePages; ///< counted ahead, by source
    /// Sources that could not be read when counted, left out with their error.
    std::vector<std::pair<int, std::string>> LeftOut;
    std::string Error;
    std::string Written;
    bool Done = false;
    bool Cancelled = false;
};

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
      OpenDialog2(MakeDialog(this, "PDF (*.pdf)", QFileDialog::AnyFile)),
      BCancel(Place(new QPushButton("&Abbrechen", this), CCancelGeometry.x(), CCancelGeometry.y(),
                    CCancelGeometry.width(), CCancelGeometry.height())),
      SourceList(Place(new QTreeWidget(this), 8, CBaseHeight, 307, CListHeight)),
      CMerge(Place(new QCheckBox("In eine &PDF-Datei zusammenfassen", this), 8,
                   CBaseHeight + CListHeight + 4, 307, CMergeHeight)) {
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

    BCancel->setVisible(false);

    // The options area, closed at first: it takes room below the window's own controls.
    BOptions = Place(new QToolButton(this), COptionsGeometry.x(), COptionsGeometry.y(),
                     COptionsGeometry.width(), COptionsGeometry.height());
    BOptions->setText("&Optionen");
    BOptions->setCheckable(true);
    BOptions->setAutoRaise(true);
    BOptions->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    BOptions->setArrowType(Qt::RightArrow);
    OptionsArea = Place(new QWidget(this), 8, CBaseHeight, 307, COptionsHeight);
    auto* form = new QFormLayout(OptionsArea);
    form->setContentsMargins(0, 0, 0, 0);
    CPageSize = new QComboBox(OptionsArea);
    for (const auto& p : CPageSizes) {
        CPageSize->addItem(p.Text);
    }
    CMode = new QComboBox(OptionsArea);
    for (const auto& m : CModes) {
        CMode->addItem(m.Text);
    }
    CBilevel = new QComboBox(OptionsArea);
    for (const auto& b : CBilevels) {
        CBilevel->addItem(b.Text);
    }
    EQuality = new QSpinBox(OptionsArea);
    EQuality->setRange(1, 100);
    EQuality->setValue(TConversionOptions{}.JPEGQuality);
    CArchival = new QCheckBox("A&rchivierbar (PDF/A-1b)", OptionsArea);
    const auto row = [form](const char* text, QWidget* field) {
        auto* label = new QLabel(text);
        label->setBuddy(field);
        form->addRow(label, field);
    };
    row("&Seitengröße:", CPageSize);
    row("&Bildspeicherung:", CMode);
    row("Z&weifarbige Seiten:", CBilevel);
    row("&JPEG-Qualität:", EQuality);
    form->addRow(QString(), CArchival);
    OptionsArea->setVisible(false);
    SourceList->setColumnCount(2);
    SourceList->setHeaderLabels({"Datei", "Ergebnis"});
    SourceList->setRootIsDecorated(false);
    SourceList->header()->setStretchLastSection(true);
    SourceList->setColumnWidth(0, 150);
    SourceList->setVisible(false);
    CMerge->setVisible(false);
    setAcceptDrops(true);
    // Drops on the edits are the window's: a file's name, not its URL, goes in.
    EFrom->setAcceptDrops(false);
    ETo->setAcceptDrops(false);

    // Keys for the fields whose texts stay as they are (a mnemonic would change them).
    const auto key = [this](const char* sequence, auto action) {
        connect(new QShortcut(QKeySequence(sequence), this), &QShortcut::activated, this, action);
    };
    key("Alt+Q", [this] { EFrom->setFocus(Qt::ShortcutFocusReason); });
    key("Alt+Z", [this] { ETo->setFocus(Qt::ShortcutFocusReason); });
    key("Alt+K", [this] { Button1->click(); });
    const struct {
        QWidget* Widget;
        const char* Name;
        const char* Description;
    } names[] = {
        {EFrom, "Quelle", "Bilddatei, die umgewandelt wird (Alt+Q)"},
        {Button2, "Quelle wählen", "Bilddatei wählen"},
        {ETo, "Ziel", "PDF-Datei, die geschrieben wird, oder Ordner für eine Liste (Alt+Z)"},
        {Button3, "Ziel wählen", "PDF-Datei wählen"},
        {Button1, "Konvertieren", "Quelle in das Ziel umwandeln (Eingabe, Alt+K)"},
        {PB, "Fortschritt", "Umgewandelte Seiten"},
        {BCancel, "Abbrechen", "Nach der aktuellen Seite anhalten (Escape)"},
        {SourceList, "Dateiliste", "Die Dateien, die umgewandelt werden, und ihr Ergebnis"},
        {CMerge, "In eine PDF-Datei zusammenfassen", "Alle Dateien der Liste in das Ziel"},
        {BOptions, "Optionen", "Seitengröße und Bildspeicherung; nur offen wirksam"},
        {CPageSize, "Seitengröße", "Wie groß eine Seite für ihr Bild wird"},
        {CMode, "Bildspeicherung", "Wie die Bilder in der PDF-Datei gespeichert werden"},
        {CBilevel, "Zweifarbige Seiten",
         "Wie schwarzweiße Seiten verlustfrei und automatisch gespeichert werden"},
        {EQuality, "JPEG-Qualität", "Qualität 1 bis 100 der JPEG-Bilder"},
        {CArchival, "Archivierbar (PDF/A-1b)", "PDF-Dateien für die Langzeitarchivierung"},
    };
    for (const auto& n : names) {
        n.Widget->setAccessibleName(n.Name);
        n.Widget->setAccessibleDescription(n.Description);
    }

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
    connect(BCancel, &QPushButton::clicked, this, [this] { CancelClick(); });
    LoadSettings();
    connect(BOptions, &QToolButton::toggled, this, [this] {
        Relayout();
        SaveSettings();
    });
    connect(CPageSize, &QComboBox::currentIndexChanged, this, [this] { SaveSettings(); });
    connect(CMode, &QComboBox::currentIndexChanged, this, [this] { SaveSettings(); });
    connect(CBilevel, &QComboBox::currentIndexChanged, this, [this] { SaveSettings(); });
    connect(EQuality, &QSpinBox::valueChanged, this, [this] { SaveSettings(); });
    connect(CArchival, &QCheckBox::toggled, this, [this] { SaveSettings(); });
    // A source typed by hand replaces the list.
    connect(EFrom, &QLineEdit::textEdited, this, [this] { SetSourceList({}); });
}

TForm1::~TForm1() {
    if (FWorker) {
        FCancel = true;
        FWorker->join();
    }
}

bool TForm1::Browse(QFileDialog& dialog, QLineEdit& edit) {
    if (!edit.text().isEmpty()) {
        dialog.selectFile(edit.text());
    }
    if (ExecuteDialog(dialog)) {
        const QStringList files = dialog.selectedFiles();
        if (!files.isEmpty()) {
            edit.setText(files.front());
            return true;
        }
    }
    return false;
}

void TForm1::Button2Click() {
    if (Browse(*OpenDialog1, *EFrom)) {
        SetSourceList({});
    }
}

void TForm1::Button3Click() {
    Browse(*OpenDialog2, *ETo);
}

void TForm1::LoadSettings() {
    const std::unique_ptr<QSettings> settings = Settings();
    const auto index = [&](const char* key, const auto& table) {
        const QString name = settings->value(key).toString();
        for (std::size_t i = 0; i < std::size(table); ++i) {
            if (name == table[i].Name) {
                return static_cast<int>(i);
            }
        }
        return 0; // missing or unknown: the window's own
    };
    CPageSize->setCurrentIndex(index("options/pageSize", CPageSizes));
    CMode->setCurrentIndex(index("options/mode", CModes));
    CBilevel->setCurrentIndex(index("options/bilevel", CBilevels));
    bool number = false;
    const int quality = settings->value("options/quality").toInt(&number);
    if (number && quality >= 1 && quality <= 100) {
        EQuality->setValue(quality);
    }
    CArchival->setChecked(settings->value("options/pdfa").toBool());
    BOptions->setChecked(settings->value("options/open").toBool());
    Relayout();
}

void TForm1::SaveSettings() const {
    const std::unique_ptr<QSettings> settings = Settings();
    settings->setValue("options/open", BOptions->isChecked());
    settings->setValue("options/pageSize", CPageSizes[CPageSize->currentIndex()].Name);
    settings->setValue("options/mode", CModes[CMode->currentIndex()].Name);
    settings->setValue("options/bilevel", CBilevels[CBilevel->currentIndex()].Name);
    settings->setValue("options/quality", EQuality->value());
    settings->setValue("options/pdfa", CArchival->isChecked());
}

TConversionOptions TForm1::Options() const {
    TConversionOptions options;
    options.PageSize = TPageSizeRule::psPixels;
    options.Mode = TConversionMode::cmJPEG;
    if (BOptions->isChecked()) {
        options.PageSize = CPageSizes[CPageSize->currentIndex()].Value;
        options.Mode = CModes[CMode->currentIndex()].Value;
        options.Bilevel = CBilevels[CBilevel->currentIndex()].Value;
        options.JPEGQuality = EQuality->value();
        options.Archival = CArchival->isChecked();
    }
    // Opened by the window once the conversion has ended.
    options.OpenAfterCreate = false;
    return options;
}

void TForm1::Relayout() {
    int height = CBaseHeight;
    const bool open = BOptions->isChecked();
    BOptions->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
    OptionsArea->setVisible(open);
    if (open) {
        height += COptionsHeight + 6;
    }
    const bool list = SourceList->topLevelItemCount() > 0;
    SourceList->setVisible(list);
    CMerge->setVisible(list);
    if (list) {
        SourceList->move(8, height);
        CMerge->move(8, height + CListHeight + 4);
        height += CListHeight + 4 + CMergeHeight + 6;
    }
    setFixedSize(323, height);
}

void TForm1::SetSourceList(const QStringList& files) {
    SourceList->clear();
    for (const QString& file : files) {
        auto* row = new QTreeWidgetItem(SourceList, {QFileInfo(file).fileName(), QString()});
        row->setData(0, Qt::UserRole, file);
        row->setToolTip(0, file);
    }
    Relayout();
}

QStringList TForm1::SourceFiles() const {
    QStringList files;
    for (int i = 0; i < SourceList->topLevelItemCount(); ++i) {
        files.push_back(SourceList->topLevelItem(i)->data(0, Qt::UserRole).toString());
    }
    return files;
}

void TForm1::DropPaths(const QStringList& paths) {
    if (paths.isEmpty() || Converting()) {
        return;
    }
    if (paths.size() == 1 && !QFileInfo(paths.front()).isDir()) {
        SetSourceList({});
        EFrom->setText(paths.front());
        return;
    }
    QStringList files, shown;
    try {
        for (const QString& path : paths) {
            if (QFileInfo(path).isDir()) {
                for (const std::string& file : ImageFilesIn(path.toStdString())) {
                    files.push_back(QString::fromStdString(file));
                }
            } else {
                files.push_back(path);
            }
            // As a file dialog shows several names: each in quotes.
            shown.push_back(paths.size() == 1 ? path : '"' + path + '"');
        }
    } catch (const std::exception& e) {
        ShowMessage(QString::fromStdString(ErrorText(e)));
        return;
    }
    if (files.isEmpty()) {
        ShowMessage("Keine Bilddateien in " + shown.join(' '));
        return;
    }
    EFrom->setText(shown.join(' '));
    SetSourceList(files);
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    const bool local = !urls.isEmpty() && std::all_of(urls.begin(), urls.end(), [](const QUrl& u) {
        return u.isLocalFile();
    });
    if (local && !Converting()) {
        event->acceptProposedAction();
    }
}

void TForm1::dropEvent(QDropEvent* event) {
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile()) {
            paths.push_back(QDir::toNativeSeparators(url.toLocalFile()));
        }
    }
    event->acceptProposedAction();
    // One name dropped on "Ziel:" is the target (a file or a folder for a list).
    if (paths.size() == 1 && childAt(event->position().toPoint()) == ETo) {
        ETo->setText(paths.front());
        return;
    }
    DropPaths(paths);
}

void TForm1::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Escape:
        if (Converting()) {
            CancelClick();
        }
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!Converting()) {
            // Enter on a focused button presses it; anywhere else it converts.
            auto* button = qobject_cast<QPushButton*>(focusWidget());
            (button != nullptr && button->isEnabled() ? button : Button1)->click();
        }
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void TForm1::closeEvent(QCloseEvent* event) {
    if (Converting()) {
        // The window closes once the conversion has stopped and cleaned up.
        FCloseWhenDone = true;
        CancelClick();
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void TForm1::CancelClick() {
    FCancel = true;
    BCancel->setEnabled(false);
}

void TForm1::SetConverting(bool on) {
    for (QWidget* w : std::initializer_list<QWidget*>{Button1, EFrom, Button2, ETo, Button3, CMerge,
                                                      OptionsArea}) {
        w->setEnabled(!on);
    }
    // The bar takes the bottom row while it is shown.
    BOptions->setVisible(!on);
    PB->setGeometry(on ? CBarBesideCancel : CBarGeometry);
    PB->setVisible(on);
    BCancel->setEnabled(on);
    BCancel->setVisible(on);
}

void TForm1::RunJobs(std::vector<TJob>& jobs, bool countAhead, const TConversionOptions& base) {
    FCancel = false;
    // The bar's updates and the list's states reach the window through its event queue.
    const auto post = [this](auto action) {
        QMetaObject::invokeMethod(this, std::move(action), Qt::QueuedConnection);
    };
    const auto bar = [this, post](unsigned done, unsigned total) {
        post([this, done, total] {
            PB->setMaximum(static_cast<int>(total));
            PB->setValue(static_cast<int>(done));
        });
    };
    const auto showRows = [this, post](const TJob& job) {
        std::vector<std::pair<int, QString>> states = {};
        for (const auto& [row, error] : job.LeftOut) {
            states.emplace_back(row, FailedState(error));
        }
        const QString state = job.Done             ? CStateDone
                              : job.Cancelled      ? CStateCancelled
                              : !job.Error.empty() ? FailedState(job.Error)
                                                   : QString();
        for (const int row : job.Rows) {
            states.emplace_back(row, state);
        }
        post([this, states] {
            for (const auto& [row, text] : states) {
                if (QTreeWidgetItem* item = SourceList->topLevelItem(row)) {
                    item->setText(1, text);
                    item->setForeground(1, text.startsWith("Fehler") ? QColor(Qt::darkRed)
                                                                     : palette().text().color());
                }
            }
        });
    };
    QEventLoop loop;
    FLoop = &loop;
    FWorker = std::make_unique<std::thread>([&jobs, &base, countAhead, bar, showRows, post, this] {
        unsigned total = 0;
        for (TJob& job : jobs) {
            if (!countAhead) {
                continue;
            }
            // A source that cannot be read is left out; the job's other sources go on.
            std::vector<std::string> readable;
            std::vector<int> rows;
            for (std::size_t i = 0; i < job.Sources.size(); ++i) {
                try {
                    job.SourcePages.push_back(InputPagesOf(job.Sources[i]).Count);
                    job.Pages += job.SourcePages.back();
                    readable.push_back(job.Sources[i]);
                    rows.push_back(job.Rows[i]);
                } catch (const std::exception& e) {
                    job.LeftOut.emplace_back(job.Rows[i], ErrorText(e));
                }
            }
            job.Sources = std::move(readable);
            job.Rows = std::move(rows);
            total += job.Pages;
        }
        if (countAhead) {
            bar(0, total);
        }
        unsigned before = 0;
        for (TJob& job : jobs) {
            if (FCancel) {
                job.Cancelled = true;
            }
            while (!job.Cancelled && !job.Sources.empty()) {
                unsigned drawn = 0;
                try {
                    const TConversionResult result = ConvertToPdf(
                        job.Sources, job.Target, base, [&, this](unsigned done, unsigned pages) {
                            drawn = done;
                            if (countAhead) {
                                bar(before + done, total);
                            } else {
                                bar(done, pages);
                            }
                            if (FCancel) {
                                throw ECancelled("cancelled");
                            }
                        });
                    job.Written = result.FileName;
                    job.Done = true;
                    break;
                } catch (const ECancelled&) {
                    job.Cancelled = true;
                } catch (const std::exception& e) {
                    // Of several files merged, the one whose page failed is left out and the
                    // others are converted again; an error of the target ends the job.
                    const int culprit = FailedSource(job.SourcePages, drawn, e);
                    if (culprit < 0) {
                        job.Error = ErrorText(e);
                        break;
                    }
                    job.LeftOut.emplace_back(job.Rows[culprit], ErrorText(e));
                    job.Sources.erase(job.Sources.begin() + culprit);
                    job.Rows.erase(job.Rows.begin() + culprit);
                    job.SourcePages.erase(job.SourcePages.begin() + culprit);
                }
            }
            before += job.Pages;
            // A failed file's pages count as done; the bar stays where a cancel stopped it.
            if (countAhead && !job.Cancelled) {
                bar(before, total);
            }
            showRows(job);
        }
        post([this] { FLoop->quit(); });
    });
    loop.exec();
    FWorker->join();
    FWorker.reset();
    FLoop = nullptr;
}

std::vector<TForm1::TJob> TForm1::ListJobs() {
    const QStringList files = SourceFiles();
    const std::string to = ETo->text().toStdString();
    std::vector<TJob> jobs;
    if (CMerge->isChecked()) {
        if (to.empty()) {
            return {};
        }
        TJob job;
        job.Target = to;
        for (int i = 0; i < files.size(); ++i) {
            job.Sources.push_back(files[i].toStdString());
            job.Rows.push_back(i);
        }
        jobs.push_back(std::move(job));
        return jobs;
    }
    // One PDF each, beside its source or in the folder "Ziel:" names.
    if (!to.empty() && !std::filesystem::is_directory(to)) {
        ShowMessage("Ziel: ist kein Ordner: " + ETo->text());
        return {};
    }
    std::map<std::string, int> byTarget;
    for (int i = 0; i < files.size(); ++i) {
        const std::filesystem::path source = files[i].toStdString();
        std::filesystem::path target = source;
        target.replace_extension(".pdf");
        if (!to.empty()) {
            target = std::filesystem::path(to) / target.filename();
        }
        if (!byTarget.emplace(target.lexically_normal().string(), i).second) {
            SourceList->topLevelItem(i)->setText(1, CStateSameTarget);
            continue;
        }
        TJob job;
        job.Sources = {source.string()};
        job.Rows = {i};
        job.Target = target.string();
        jobs.push_back(std::move(job));
    }
    return jobs;
}

void TForm1::Button1Click() {
    if (Converting()) {
        return;
    }
    const bool list = SourceList->topLevelItemCount() > 0;
    if (EFrom->text().isEmpty() || (!list && ETo->text().isEmpty())) {
        return;
    }
    std::vector<TJob> jobs;
    if (list) {
        for (int i = 0; i < SourceList->topLevelItemCount(); ++i) {
            SourceList->topLevelItem(i)->setText(1, QString());
        }
        jobs = ListJobs();
        if (jobs.empty()) {
            return;
        }
    } else {
        TJob job;
        job.Sources = {EFrom->text().toStdString()};
        job.Target = ETo->text().toStdString();
        jobs.push_back(std::move(job));
    }
    QWidget* focused = focusWidget();
    // Every conversion starts the bar from 0.
    PB->setRange(0, 100);
    PB->setValue(0);
    SetConverting(true);
    RunJobs(jobs, list, Options());
    SetConverting(false);
    if (focused != nullptr) {
        focused->setFocus();
    }
    // A single PDF is opened once written; of a list, only the one PDF it was merged into.
    if (jobs.size() == 1 && jobs.front().Done && (!list || CMerge->isChecked())) {
        try {
            if (const TDocumentOpener opener = DocumentOpener(); opener) {
                opener(jobs.front().Written, "Open");
            }
        } catch (...) {
            // As the engine does: failure to open the finished file is not reported.
        }
    }
    if (!list && !jobs.front().Error.empty()) {
        ShowMessage(QString::fromStdString(jobs.front().Error));
    }
    if (FCloseWhenDone) {
        FCloseWhenDone = false;
        close();
    }
}

} // namespace pressglint
