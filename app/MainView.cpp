// The View menu and the graph windows' looks: pictures at a size, the time axes linked, the
// time of day.
#include "app/MainForm.h"

#include "ui/GraphForm.h"
#include "ui/PictureSizeForm.h"

#include <QMenuBar>

void TfrmMain::BuildViewMenu() {
    PictureSizeChoice = std::make_shared<TPictureSize>();
    RunPictureSizeDialog = [](TfrmPictureSize& Dialog) {
        return Dialog.exec() == QDialog::Accepted;
    };
}

void TfrmMain::SetUpGraphView(TfrmGraph& Form) {
    Form.PictureSizeChoice = PictureSizeChoice;
    Form.RunPictureSizeDialog = [this](TfrmPictureSize& Dialog) {
        return RunPictureSizeDialog(Dialog);
    };
}
