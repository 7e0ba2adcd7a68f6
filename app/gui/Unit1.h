#pragma once
/// \file
/// Unit1: TForm1, the converter's window ("TIFF -> PDF Konverter"). Laid out at 96 dpi as
/// fixed geometry: source and target edits with browse buttons, the "Konvertieren" button
/// and a progress bar that is shown while a conversion runs. The conversion runs on a
/// thread of its own; the window stays responsive and "Abbrechen" (or Escape) stops it after
/// the current page, leaving no file. Files dropped onto the window fill "Quelle:"; several
/// files or a folder make a list below, converted one PDF each or into one. "Optionen"
/// opens an area with the page size and the way of storing; they are used only while it is
/// open, and remembered (QSettings) between runs.

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QString>
#include <QStringList>
#include <QToolButton>
#include <QTreeWidget>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class QEventLoop;
class QSettings;

namespace pressglint {

struct TConversionOptions;

class TForm1 : public QWidget {
public:
    explicit TForm1(QWidget* parent = nullptr);
    /// A conversion still running is cancelled and waited for.
    ~TForm1() override;

    /// "..." beside EFrom: OpenDialog1; an accepted name goes into EFrom, Cancel keeps it.
    void Button2Click();
    /// "..." beside ETo: OpenDialog2; an accepted name goes into ETo, Cancel keeps it.
    void Button3Click();
    /// "Konvertieren": converts EFrom's TIFF into ETo's PDF (nothing when either is empty),
    /// or the list's files (see SetSourceList), with PB advancing once per page over all of
    /// them; an error is shown as "ClassName: Message"; after success the PDF is opened
    /// with the desktop's viewer. Returns when the conversion has ended; the window's
    /// events are handled meanwhile.
    void Button1Click();
    /// "Abbrechen": the conversion stops after the page it is on; nothing is written.
    void CancelClick();
    /// Whether a conversion is running.
    bool Converting() const { return FWorker != nullptr; }

    /// What a drop of `paths` does: one file fills EFrom; several files or a folder make the
    /// list (a folder stands for its image files).
    void DropPaths(const QStringList& paths);
    /// Makes `files` the source list (shown with SourceList); empty: back to EFrom alone.
    void SetSourceList(const QStringList& files);
    /// The files of the source list.
    QStringList SourceFiles() const;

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
    /// Shown beside a shortened PB while converting.
    QPushButton* BCancel;
    /// The source list (a file and its state per row), shown when there is one.
    QTreeWidget* SourceList;
    /// "In eine PDF-Datei zusammenfassen": the list into ETo's one PDF.
    QCheckBox* CMerge;
    /// "Optionen": opens and closes OptionsArea.
    QToolButton* BOptions;
    QWidget* OptionsArea;
    /// The page size: the window's rule (one pixel = 1/96 inch) or the file's resolution.
    QComboBox* CPageSize;
    /// The way of storing the frames: the window's first, then the command line's modes.
    QComboBox* CMode;
    /// How the lossless and automatic ways store two-colour frames: Group 4 or JBIG2.
    QComboBox* CBilevel;
    /// The quality of the JPEGs the writer stores.
    QSpinBox* EQuality;
    /// Archival PDF/A-1b (the command line's --pdfa).
    QCheckBox* CArchival;

    /// The conversion options the window's controls give: the window's own (one pixel =
    /// 1/96 inch, cmJPEG, quality 100) unless OptionsArea is open.
    TConversionOptions Options() const;

    /// The states a list row shows in its second column.
    static const QString CStateDone, CStateCancelled, CStateSameTarget;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    struct TJob;
    bool Browse(QFileDialog& dialog, QLineEdit& edit);
    void Relayout();
    void SetConverting(bool on);
    void LoadSettings();
    void SaveSettings() const;
    /// Runs `jobs` on the worker thread until they end; returns their outcome.
    void RunJobs(std::vector<TJob>& jobs, bool countAhead, const TConversionOptions& base);
    std::vector<TJob> ListJobs();
    std::unique_ptr<std::thread> FWorker;
    std::atomic<bool> FCancel{false};
    QEventLoop* FLoop = nullptr;
    bool FCloseWhenDone = false;
};

/// The main form, while the program's main block runs.
extern TForm1* Form1;

} // namespace pressglint
