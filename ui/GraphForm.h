// A graph window: one chart that plots a measured quantity against time, with a context menu
// that shows or hides the point symbols of every curve, adds a caption where it was opened,
// zooms out, and copies or saves a picture of the graph as shown, for a report: with a title
// line (the window's caption and where the curves come from) above it, and the key of the
// curves when there is more than one or one named in the key.
#pragma once

#include "chart/view/view.h"
#include "ui/PictureSizeForm.h"
#include "ui/filedialog.h"

#include <QDateTime>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QFileDialog;
class QMenu;
class TxyGraph;

class TfrmGraph : public QWidget {
    Q_OBJECT
public:
    explicit TfrmGraph(QWidget* parent = nullptr);
    ~TfrmGraph() override;

private:
    std::unique_ptr<TxyGraph> FGraphStore; // declared first: lives longer than the view

public:
    // The chart; callers set titles and read and write it through the file commands.
    TxyGraph* const graph;
    TxyGraphView* View = nullptr;

    QMenu* GraphPopUp = nullptr;
    QAction* ShowHidegraphpoints = nullptr;
    QAction* N1 = nullptr;
    QAction* Addgraphcaption1 = nullptr;
    QAction* N2 = nullptr;
    QAction* ZoomOut1 = nullptr; // shown only while the view is zoomed
    QAction* CopyPicture1 = nullptr;
    QAction* SavePicture1 = nullptr;
    QFileDialog* SavePictureDialog = nullptr;

    // Replaceable so that no test waits on a modal window; the main window hands in its own
    // dialog runner and its general error display.
    TFileDialogRunner RunFileDialog;
    std::function<void(const std::function<void()>& Command)> RunCommand;
    // Asks for the text of a graph caption; empty when cancelled.
    std::function<QString()> AskCaption;
    // Runs the size dialog of Save Picture; true when the user chose to save.
    std::function<bool(TfrmPictureSize& Dialog)> RunPictureSizeDialog;
    // The size chosen last, offered by the next Save Picture; the main window gives its three
    // graph windows one for the session.
    std::shared_ptr<TPictureSize> PictureSizeChoice = std::make_shared<TPictureSize>();

    // A click on a curve's legend entry (true: taken); the main window hides or shows a
    // charger's curves with it.
    std::function<bool(std::int32_t Series)> OnLegendClick;

    // What the last use of the menu item gave the symbols; false after ClearGraph.
    bool PointsShown = false;

    // The series that takes the live points: 1 after ClearGraph; 0 while the graph holds an
    // opened file's curves and no live point has come since.
    int32_t LiveSeries = 1;

    // Empties the graph and prepares series 1 for the live curve; the picture source goes too.
    void ClearGraph();
    // Adds (X, Y) to the live curve; on a graph holding an opened file, the first point begins
    // a live series of its own after the file's (BeginLiveSeries).
    void AddPoint(double X, double Y);
    // The charger restarted its time axis: the live curve is emptied, the curves of files and
    // runs beside it stay. A graph of the live curve alone is cleared (ClearGraph).
    void RestartLive();
    // The graph now holds an opened file's curves: live points never go into them.
    void FileOpened();
    // With other curves beside it the live curve is named LiveSeriesName in the key, unless it
    // has an entry there already; alone it stays as it is.
    void NameLiveCurve();
    void SetPlotting(bool Value);
    // Labels the time axis as h:mm:ss (a view setting: graph files are not touched).
    void SetTimeAxisHms(bool Value);
    // Labels the time axis and the readout's time in the local time of day, Origin at time 0;
    // an invalid Origin: in seconds or h:mm:ss again.
    void SetTimeOfDay(const QDateTime& Origin);

    void FormCreate();
    void ShowHidegraphpointsClick();
    // Asks for a text and adds it as a caption where the menu was opened; nothing for an empty
    // text or a menu opened outside the plot.
    void Addgraphcaption1Click();
    // A caption mark at (X, Y) of the graph, drawn over the curves: it goes into graph files with
    // the graph and is cleared with it. Returns its ID.
    std::int32_t AddCaption(double X, double Y, const QString& Text);
    void ZoomOut1Click();
    // The graph as shown, zoomed or not, as an image on the clipboard.
    void CopyPicture1Click();
    // The graph as shown into a file chosen in SavePictureDialog: SVG when the name's suffix or
    // the chosen filter says so, else PNG (or the image format the suffix names); at the size
    // then chosen in the size dialog (the window's, or width and height, and an SVG's
    // resolution).
    void SavePicture1Click();
    // Prepares the context menu for opening at At, a point of the view, and returns it (the
    // caller pops it up); without a point no caption can be added.
    QMenu* GraphPopUpPopup();
    QMenu* GraphPopUpPopup(const QPoint& At);

    // Where the curves come from (an opened file's name and date, say), named in the title line
    // of the pictures after the window's caption; empty for the live run.
    void SetPictureSource(const QString& Text) { FPictureSource = Text; }
    // Adds to it, for curves added beside those shown.
    void AddPictureSource(const QString& Text);
    QString PictureSource() const { return FPictureSource; }
    // What the picture commands add to the chart: the title line, and the key of every curve
    // when the graph holds more than one curve or a curve named in the key.
    TPictureExtras PictureExtras() const;

private:
    void ApplyChartSettings();
    void BuildPopup();
    void BuildPictureDialog();
    void SetUpReadout();
    void SaveVectorPicture(const QString& FileName, const TPictureExtras& Extras, int Dpi);
    void SaveBitmapPicture(const QString& FileName, const QByteArray& Format,
                           const TPictureExtras& Extras);

    QString FPictureSource;
    std::optional<TPoint> FCaptionAt; // in graph coordinates, where the menu was opened
};

// The live curve of a graph window as the display cycle's PlotLiveSample sees a chart: a restart
// of the time axis empties the live curve only.
class TLiveCurve {
public:
    explicit TLiveCurve(TfrmGraph& Form) : FForm(Form) {}
    void AddPoint(double X, double Y) { FForm.AddPoint(X, Y); }
    void ClearGraph() { FForm.RestartLive(); }

private:
    TfrmGraph& FForm;
};
