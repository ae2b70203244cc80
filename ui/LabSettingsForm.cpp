#include "ui/LabSettingsForm.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSysInfo>
#include <QVBoxLayout>

namespace {

const char DatabaseHint[] =
    "A libpq connection string (host=lab-db dbname=lab user=bench-3 sslmode=verify-full) or the "
    "name of a service. Passwords live in ~/.pgpass or a service file (~/.pg_service.conf), "
    "never here.";

} // namespace

QString DatabasePasswordProblem(const QString& Database) {
    const QString Text = Database.trimmed();
    // A keyword anywhere in a key=value string, or a URI's query parameter.
    static const QRegularExpression Keyword(QStringLiteral("(^|[\\s?&])password\\s*="),
                                            QRegularExpression::CaseInsensitiveOption);
    bool Held = Keyword.match(Text).hasMatch();
    // postgresql://user:secret@host/db: a colon in the part before the host's "@".
    static const QRegularExpression UserInfo(QStringLiteral("^postgres(ql)?://([^/?#]*)@"),
                                             QRegularExpression::CaseInsensitiveOption);
    if (!Held)
        Held = UserInfo.match(Text).captured(2).contains(QLatin1Char(':'));
    if (!Held)
        return QString();
    return QStringLiteral("The archive's connection holds a password: the settings are kept in "
                          "plain text, so put it in ~/.pgpass or a service file instead");
}

TfrmLabSettings::TfrmLabSettings(const TLabSettings& Settings, QWidget* Parent)
    : QDialog(Parent), RunFileDialog(RunDialogModally) {
    setObjectName(QStringLiteral("frmLabSettings"));
    setWindowTitle(QStringLiteral("Lab"));
    const auto edit = [](const char* Name, const QString& Text, const char* Accessible) {
        auto* Edit = new QLineEdit(Text);
        Edit->setObjectName(QLatin1String(Name));
        Edit->setAccessibleName(QLatin1String(Accessible));
        return Edit;
    };
    edtStation = edit("edtStation", Settings.Station, "Station's name");
    edtStation->setPlaceholderText(QSysInfo::machineHostName());
    edtMqtt = edit("edtMqtt", Settings.Mqtt, "Broker");
    edtMqtt->setPlaceholderText(QStringLiteral("mqtt://host:1883 or mqtts://host:8883"));
    edtCaFile = edit("edtCaFile", Settings.MqttCaFile, "CA file");
    edtCaFile->setPlaceholderText(QStringLiteral("the system's"));
    edtCertFile = edit("edtCertFile", Settings.MqttCertFile, "Client certificate");
    edtKeyFile = edit("edtKeyFile", Settings.MqttKeyFile, "Client key");
    edtUser = edit("edtUser", Settings.MqttUser, "User name");
    edtPasswordFile = edit("edtPasswordFile", Settings.MqttPasswordFile, "Password file");
    edtPasswordFile->setPlaceholderText(QStringLiteral("its first line; chmod 600"));
    edtDatabase = edit("edtDatabase", Settings.Database, "Archive");
    edtDatabase->setPlaceholderText(QStringLiteral("host=lab-db dbname=lab user=bench-3"));

    btnCaFile = BrowseFor(edtCaFile, "btnCaFile", QStringLiteral("The broker's CA certificates"));
    btnCertFile = BrowseFor(edtCertFile, "btnCertFile", QStringLiteral("The client certificate"));
    btnKeyFile =
        BrowseFor(edtKeyFile, "btnKeyFile", QStringLiteral("The client certificate's key"));
    btnPasswordFile =
        BrowseFor(edtPasswordFile, "btnPasswordFile", QStringLiteral("The broker password's file"));

    lblDatabaseHint = new QLabel(QString::fromUtf8(DatabaseHint));
    lblDatabaseHint->setObjectName(QStringLiteral("lblDatabaseHint"));
    lblDatabaseHint->setWordWrap(true);
    lblProblem = new QLabel;
    lblProblem->setObjectName(QStringLiteral("lblProblem"));
    lblProblem->setAccessibleName(QStringLiteral("Problem"));
    lblProblem->setWordWrap(true);
    lblProblem->setStyleSheet(QStringLiteral("color: #b00020;"));

    auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    btnOk = Buttons->button(QDialogButtonBox::Ok);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    Buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("btnCancel"));
    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* Form = new QFormLayout;
    const auto row = [Form](const QString& Label, QWidget* Field, QPushButton* Browse = nullptr) {
        if (!Browse) {
            Form->addRow(Label, Field);
            return;
        }
        auto* Line = new QHBoxLayout;
        Line->addWidget(Field, 1);
        Line->addWidget(Browse);
        Form->addRow(Label, Line);
        if (auto* Buddy = qobject_cast<QLabel*>(Form->labelForField(Line)))
            Buddy->setBuddy(Field);
    };
    row(QStringLiteral("&Station:"), edtStation);
    row(QStringLiteral("&Broker:"), edtMqtt);
    row(QStringLiteral("&CA file:"), edtCaFile, btnCaFile);
    row(QStringLiteral("Client c&ertificate:"), edtCertFile, btnCertFile);
    row(QStringLiteral("Client &key:"), edtKeyFile, btnKeyFile);
    row(QStringLiteral("&User name:"), edtUser);
    row(QStringLiteral("&Password file:"), edtPasswordFile, btnPasswordFile);
    row(QStringLiteral("&Archive:"), edtDatabase);
    Form->addRow(QString(), lblDatabaseHint);

    auto* Layout = new QVBoxLayout(this);
    Layout->addLayout(Form);
    Layout->addWidget(lblProblem);
    Layout->addWidget(Buttons);
    for (QLineEdit* Edit : {edtStation, edtMqtt, edtCaFile, edtCertFile, edtKeyFile, edtUser,
                            edtPasswordFile, edtDatabase})
        connect(Edit, &QLineEdit::textChanged, this, [this] { Check(); });
    Check();
    resize(620, sizeHint().height());
}

QPushButton* TfrmLabSettings::BrowseFor(QLineEdit* Edit, const char* Name, const QString& Caption) {
    auto* Button = new QPushButton(QString::fromUtf8("Browse\u2026"));
    Button->setObjectName(QLatin1String(Name));
    Button->setAccessibleName(QStringLiteral("Browse for ") + Edit->accessibleName());
    connect(Button, &QPushButton::clicked, this, [this, Edit, Caption] {
        QFileDialog Dialog(this, Caption);
        Dialog.setObjectName(QStringLiteral("LabFileDialog"));
        Dialog.setAcceptMode(QFileDialog::AcceptOpen);
        Dialog.setFileMode(QFileDialog::ExistingFile);
        if (!Edit->text().trimmed().isEmpty())
            Dialog.selectFile(Edit->text().trimmed());
        const QString Chosen = RunFileDialog ? RunFileDialog(Dialog) : QString();
        if (!Chosen.isEmpty())
            Edit->setText(Chosen);
    });
    return Button;
}

TLabSettings TfrmLabSettings::Settings() const {
    TLabSettings Settings;
    Settings.Station = edtStation->text().trimmed();
    Settings.Mqtt = edtMqtt->text().trimmed();
    Settings.MqttCaFile = edtCaFile->text().trimmed();
    Settings.MqttCertFile = edtCertFile->text().trimmed();
    Settings.MqttKeyFile = edtKeyFile->text().trimmed();
    Settings.MqttUser = edtUser->text().trimmed();
    Settings.MqttPasswordFile = edtPasswordFile->text().trimmed();
    Settings.Database = edtDatabase->text().trimmed();
    return Settings;
}

QString TfrmLabSettings::Problem() const {
    const TLabSettings Typed = Settings();
    QString Reason;
    if (Typed.MqttOn()) {
        TBrokerAddress Address;
        if (!ParseBrokerAddress(Typed.Mqtt, Address, Reason))
            return Reason;
    }
    if (!Typed.MqttPasswordFile.isEmpty()) {
        // Read only to judge the file; the password is dropped at once.
        QString Password;
        const bool Readable = ReadPasswordFile(Typed.MqttPasswordFile, Password, Reason);
        Password.fill(QLatin1Char(' '));
        if (!Readable)
            return Reason;
    }
    return DatabasePasswordProblem(Typed.Database);
}

void TfrmLabSettings::Check() {
    const QString Why = Problem();
    lblProblem->setText(Why);
    lblProblem->setVisible(!Why.isEmpty());
    btnOk->setEnabled(Why.isEmpty());
}
