// Settings -> Lab...: where this station's benches go in the lab, the broker for live data (its
// address, TLS files, user and password file) and the archive's libpq connection. Checked as it
// is typed: a broker address that cannot be used, a password file others may read and a
// connection string holding a password are refused, and OK stays off while one is. No password
// is ever shown or kept here: the broker's is in its file, the archive's in libpq's own files.
#pragma once

#include "lab/labsettings.h"
#include "ui/filedialog.h"

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

// Why a libpq connection string (or URI) may not be stored: it holds a password. Empty when it
// holds none.
QString DatabasePasswordProblem(const QString& Database);

class TfrmLabSettings : public QDialog {
    Q_OBJECT
public:
    explicit TfrmLabSettings(const TLabSettings& Settings, QWidget* Parent = nullptr);

    // The settings as typed, trimmed.
    TLabSettings Settings() const;
    // Why they cannot be stored; empty when they can.
    QString Problem() const;

    // Runs the Browse... buttons' file dialogs; replaceable, so that no test waits on one.
    TFileDialogRunner RunFileDialog;

    QLineEdit* edtStation = nullptr;
    QLineEdit* edtMqtt = nullptr;
    QLineEdit* edtCaFile = nullptr;
    QLineEdit* edtCertFile = nullptr;
    QLineEdit* edtKeyFile = nullptr;
    QLineEdit* edtUser = nullptr;
    QLineEdit* edtPasswordFile = nullptr;
    QLineEdit* edtDatabase = nullptr;
    QPushButton* btnCaFile = nullptr;
    QPushButton* btnCertFile = nullptr;
    QPushButton* btnKeyFile = nullptr;
    QPushButton* btnPasswordFile = nullptr;
    QLabel* lblDatabaseHint = nullptr;
    QLabel* lblProblem = nullptr;
    QPushButton* btnOk = nullptr;

private:
    QPushButton* BrowseFor(QLineEdit* Edit, const char* Name, const QString& Caption);
    void Check();
};
