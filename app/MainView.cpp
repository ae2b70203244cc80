// The View menu and the graph windows' looks: pictures at a size, the time axes linked, the
// time of day.
#include "app/MainForm.h"

#include "chart/view/view.h"
#include "ui/GraphForm.h"
#include "ui/PictureSizeForm.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace {

// Where each graph (by its file position: current, voltage, temperature) reads in a readout
// linked in time: voltage, current, temperature.
constexpr int ReadoutPlace[3] = {1, 0, 2};

} // namespace

void TfrmMain::BuildViewMenu() {
    PictureSizeChoice = std::make_shared<TPictureSize>();
    RunPictureSizeDialog = [](TfrmPictureSize& Dialog) {
        return Dialog.exec() == QDialog::Accepted;
    };
    View1 = menuBar()->addMenu(QStringLiteral("&View"));
    View1->setObjectName(QStringLiteral("View1"));
    LinkTimeAxes1 = View1->addAction(QStringLiteral("Link the time axes"));
    LinkTimeAxes1->setObjectName(QStringLiteral("LinkTimeAxes1"));
    LinkTimeAxes1->setCheckable(true);
    connect(LinkTimeAxes1, &QAction::triggered, this, [this] { LinkTimeAxes1Click(); });
    TimeOfDay1 = View1->addAction(QStringLiteral("Time of day"));
    TimeOfDay1->setObjectName(QStringLiteral("TimeOfDay1"));
    TimeOfDay1->setCheckable(true);
    connect(TimeOfDay1, &QAction::triggered, this, [this] { TimeOfDay1Click(); });
    LinkTimeAxes1->setChecked(Options.Switch(QStringLiteral("LinkTimeAxes")));
    TimeOfDay1->setChecked(Options.Switch(QStringLiteral("TimeOfDay")));
}

void TfrmMain::SetUpGraphView(TfrmGraph& Form, int Index) {
    Form.PictureSizeChoice = PictureSizeChoice;
    Form.RunPictureSizeDialog = [this](TfrmPictureSize& Dialog) {
        return RunPictureSizeDialog(Dialog);
    };
    FTimeLink.Add(*Form.View, ReadoutPlace[Index]);
}

void TfrmMain::LinkTimeAxes1Click() {
    SwitchViewOption("LinkTimeAxes", LinkTimeAxes1->isChecked());
}

void TfrmMain::TimeOfDay1Click() {
    SwitchViewOption("TimeOfDay", TimeOfDay1->isChecked());
}

void TfrmMain::SwitchViewOption(const char* Name, bool On) {
    RunCommand([&] {
        TProgramOptions Chosen = Options;
        Chosen.SetValue(QLatin1String(Name), uint32_t(On));
        Chosen.Store();
        Options = Chosen;
    });
    ApplyViewOptions(); // the menu as stored, also when the store failed
}

void TfrmMain::ApplyViewOptions() {
    const bool Linked = Options.Switch(QStringLiteral("LinkTimeAxes"));
    FTimeLink.SetOn(Linked);
    LinkTimeAxes1->setChecked(Linked);
    TimeOfDay1->setChecked(Options.Switch(QStringLiteral("TimeOfDay")));
}
