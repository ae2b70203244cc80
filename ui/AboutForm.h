// Help -> About Charge Monitor: the program's version, the Qt it runs with, and where it keeps
// its settings file and run log, each a link that opens the folder.
#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class QLabel;

class TfrmAbout : public QDialog {
    Q_OBJECT
public:
    // SettingsFile: empty where the settings live in the system's registry.
    TfrmAbout(const QString& SettingsFile, const QString& RunLogFolder, QWidget* Parent = nullptr);

    // Shows a folder in the file manager; replaceable, so that no test opens anything.
    std::function<void(const QString& Folder)> OpenFolder;

    QLabel* lblVersion = nullptr;
    QLabel* lblQtVersion = nullptr;
    QLabel* lblSettingsFile = nullptr; // links to the folder the file is in
    QLabel* lblRunLogFolder = nullptr;
};
