// The real main window for tests: registry in a temporary folder, the setup dialog cancelled,
// file dialogs and error boxes replaced so that no modal window ever opens.
#pragma once

#include "app/MainForm.h"
#include "chart/xygraph.h"
#include "graphfile/graphrecord.h"
#include "link/commun.h"
#include "platform/registry.h"
#include "serial/comport.h"
#include "testapp.h"
#include "ui/GraphForm.h"
#include "ui/MsgForm.h"
#include "ui/PictureSizeForm.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QFileDialog>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

struct TShownError {
    QString caption;
    QString text;
};

class MainWindowFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        SetRegistryFile(dir.filePath("registry.reg"));
        TComPort::SetSetupDialog([](TComPort&) {}); // the user cancels
        w = std::make_unique<TfrmMain>();
        w->ShowError = [this](const QString& c, const QString& t) { errors.push_back({c, t}); };
        w->RunFileDialog = [this](QFileDialog& d) {
            ++dialogRuns;
            dialogsRun.push_back(&d);
            return dialogAnswer;
        };
        w->RunOptionsDialog = [](TfrmOptions&) { return false; };        // cancelled
        w->RunPictureSizeDialog = [](TfrmPictureSize&) { return true; }; // as offered
    }
    void TearDown() override {
        w.reset();
        TComPort::SetSetupDialog(nullptr);
        SetRegistryFile(QString());
    }

    void Show() {
        w->show();
        ASSERT_TRUE(w->Communicator);
        w->RefreshTimer->stop(); // the tests drive the display cycle themselves
    }
    // The Output log's lines but the first start's hint, which every window without a stored
    // port shows at start (AllLogLines keeps it).
    QStringList LogLines() const {
        QStringList lines = AllLogLines();
        lines.removeOne(QString("[Info] ") + QString::fromUtf8(FirstStartText));
        return lines;
    }
    QStringList AllLogLines() const {
        QStringList lines;
        w->frmMessages->Flush(); // the lines of this turn of the event loop too
        const QTextDocument* doc = w->frmMessages->messages->document();
        if (doc->isEmpty())
            return lines;
        for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
            lines << b.text();
        return lines;
    }
    QColor LastLineColour() const {
        w->frmMessages->Flush();
        const QTextBlock b = w->frmMessages->messages->document()->lastBlock();
        return b.begin().fragment().charFormat().foreground().color();
    }
    // A sample as the link gives it now: through the port's current opening.
    void Put(double t, int32_t state = 6, int32_t error = 0) {
        TChargeSample s{t, 10 + t / 100, 200 + t, 1 - t / 1000, state, error};
        s.Opening = w->Communicator->Openings();
        ASSERT_TRUE(w->Communicator->Samples.Put(&s));
    }

    QTemporaryDir dir;
    std::unique_ptr<TfrmMain> w;
    std::vector<TShownError> errors;
    int dialogRuns = 0;
    std::vector<QFileDialog*> dialogsRun;
    QString dialogAnswer; // what the user picks in the next file dialog; empty: cancel
};

inline std::vector<double> Xs(TfrmGraph* g) {
    std::vector<double> xs;
    if (TSeries* s = g->graph->FindSeries(1)) {
        for (const TPoint& p : s->Points())
            xs.push_back(p.x);
    }
    return xs;
}

// A graph as a file stores it: settings, series, points and marks, byte for byte.
inline QByteArray Snapshot(TxyGraph& graph) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    SaveGraphToStream(graph, &buffer, true);
    return buffer.data();
}

// Snapshot but for what tells the curves apart in the key (each series' name, legend entry and
// colours, and whether the legend is shown): an opened file's curves take these anew, the rest
// is the file's.
inline QByteArray SnapshotApartFromKey(TxyGraph& graph) {
    QBuffer stored;
    stored.setData(Snapshot(graph));
    stored.open(QIODevice::ReadOnly);
    TxyGraph copy;
    LoadGraphFromStream(copy, &stored);
    for (int i = 0; i < copy.NumberOfSeries(); ++i) {
        TSeries& s = copy.SeriesAt(i);
        s.SetSeriesName(QString());
        s.SetShowInLegend(leNone);
        s.SetLineColor(0);
        s.SetPointColor(0);
    }
    copy.Legend.SetVisible(true);
    return Snapshot(copy);
}

inline QByteArray ReadFile(const QString& name) {
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool WriteFile(const QString& name, const QByteArray& bytes) {
    QFile f(name);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}
