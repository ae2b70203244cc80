/*
 * Builds the About dialog once, in its constructor: icon, program name, two version labels, and a
 * form with the settings location and the run log folder. FolderLink turns a path into a link, and
 * a click sends the link's URL back as a local path to OpenFolder, which by default hands it to
 * the desktop. Nothing is refreshed later, so the dialog shows the paths it was given.
 */
#include "ui/AboutForm.h"

#include "platform/version.h"

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// A label whose text, a path, is a link opening Folder.
QLabel* FolderLink(const QString& Shown, const QString& Folder) {
    // Both texts go in through one arg call: with chained calls, the second could take part of a
    // percent code in the encoded URL for a place marker.
    auto* Label = new QLabel(QStringLiteral("<a href=\"%1\">%2</a>")
                                 .arg(QUrl::fromLocalFile(Folder).toString(QUrl::FullyEncoded),
                                      QDir::toNativeSeparators(Shown).toHtmlEscaped()));
    Label->setTextFormat(Qt::RichText);
    Label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    Label->setToolTip(QStringLiteral("Open the folder"));
    return Label;
}

} // namespace

TfrmAbout::TfrmAbout(const QString& SettingsFile, const QString& RunLogFolder, QWidget* Parent)
    : QDialog(Parent) {
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About Charge Monitor"));
    OpenFolder = [](const QString& Folder) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(Folder));
    };

    auto* Icon = new QLabel;
    // Without a parent there is no icon to copy and the label stays empty.
    if (Parent)
        Icon->setPixmap(Parent->windowIcon().pixmap(64, 64));
    Icon->setAlignment(Qt::AlignTop);
    auto* Name = new QLabel(QStringLiteral("Charge Monitor"));
    QFont Big = Name->font();
    Big.setPointSizeF(Big.pointSizeF() * 1.5);
    Big.setBold(true);
    Name->setFont(Big);
    lblVersion = new QLabel(QStringLiteral("Version %1").arg(ProgramVersion()));
    lblQtVersion = new QLabel(QStringLiteral("Qt %1").arg(QLatin1String(qVersion())));
    for (QLabel* L : {lblVersion, lblQtVersion})
        L->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* What = new QLabel(QStringLiteral("Records and plots the voltage, current and temperature "
                                           "that a battery charger reports on a serial line."));
    What->setWordWrap(true);

    // An empty SettingsFile gives plain text with no link. Otherwise the whole path is shown but
    // the link leads to its directory: "/home/u/cm.ini" opens "/home/u".
    lblSettingsFile = SettingsFile.isEmpty()
                          ? new QLabel(QStringLiteral("the system's registry"))
                          : FolderLink(SettingsFile, QFileInfo(SettingsFile).absolutePath());
    lblRunLogFolder = FolderLink(RunLogFolder, RunLogFolder);
    // OpenFolder is looked up at the click, so one replaced after construction is the one used.
    // The registry text holds no link and so does not emit the signal.
    for (QLabel* L : {lblSettingsFile, lblRunLogFolder})
        connect(L, &QLabel::linkActivated, this,
                [this](const QString& Link) { OpenFolder(QUrl(Link).toLocalFile()); });
    auto* Places = new QFormLayout;
    Places->addRow(QStringLiteral("Settings file:"), lblSettingsFile);
    Places->addRow(QStringLiteral("Run log folder:"), lblRunLogFolder);

    auto* Text = new QVBoxLayout;
    Text->addWidget(Name);
    Text->addWidget(lblVersion);
    Text->addWidget(lblQtVersion);
    Text->addSpacing(8);
    Text->addWidget(What);
    Text->addSpacing(8);
    Text->addLayout(Places);
    auto* Top = new QHBoxLayout;
    Top->addWidget(Icon);
    Top->addSpacing(12);
    Top->addLayout(Text, 1);

    // The Close button has the reject role, so rejected is the signal to connect.
    auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* Layout = new QVBoxLayout(this);
    Layout->addLayout(Top);
    Layout->addWidget(Buttons);
}
