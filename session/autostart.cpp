/*
 * Starts the program at login by keeping a desktop entry in the user's autostart folder.
 * ApplyAutostart does the file work: it removes the entry, or builds the whole text first and then
 * saves it in one go. The Exec command passes through two layers, quoting first and string escapes
 * second, because whoever reads the entry undoes them in the opposite order. Nothing is kept
 * between calls, and a failure comes back as text, with empty text for success.
 */
#include "session/autostart.h"

#include "platform/safesave.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString InstalledProgram = QStringLiteral("/usr/bin/charge-monitor");
const QString ReservedCharacters = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");

bool IsInstalled(const QString& ProgramPath) {
    const QFileInfo Info(ProgramPath);
    if (Info.absoluteFilePath() == InstalledProgram)
        return true;
    // Resolves links, so a link to the installed program counts as installed too. A path that does
    // not exist resolves to empty text, and without the check two missing files would compare
    // equal.
    const QString Canonical = Info.canonicalFilePath();
    return !Canonical.isEmpty() && Canonical == QFileInfo(InstalledProgram).canonicalFilePath();
}

// An argument as the Exec key's quoting rules want it: in double quotes when it has a reserved
// character, with ", `, $ and \ escaped inside them; % doubled, as it starts a field code.
QString QuotedArgument(const QString& Argument) {
    QString Text;
    bool Quote = false;
    for (const QChar C : Argument) {
        if (ReservedCharacters.contains(C))
            Quote = true;
        // For /opt/a$b this gives "/opt/a\$b" with the quotes, and EscapedValue then doubles the
        // backslash: "/opt/a\\$b". A % alone is doubled but brings no quotes, as it is not among
        // the reserved characters.
        if (C == QLatin1Char('"') || C == QLatin1Char('`') || C == QLatin1Char('$') ||
            C == QLatin1Char('\\'))
            Text += QLatin1Char('\\');
        Text += C;
        if (C == QLatin1Char('%'))
            Text += QLatin1Char('%');
    }
    return Quote ? QLatin1Char('"') + Text + QLatin1Char('"') : Text;
}

// The string escapes of a desktop entry value, applied after the quoting: a backslash of the
// quoted text is written twice, and line breaks and tabs as escapes.
QString EscapedValue(const QString& Value) {
    QString Text;
    for (const QChar C : Value) {
        if (C == QLatin1Char('\\'))
            Text += QStringLiteral("\\\\");
        else if (C == QLatin1Char('\n'))
            Text += QStringLiteral("\\n");
        else if (C == QLatin1Char('\t'))
            Text += QStringLiteral("\\t");
        else if (C == QLatin1Char('\r'))
            Text += QStringLiteral("\\r");
        else
            Text += C;
    }
    return Text;
}

} // namespace

QString AutostartFile() {
    QString Config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (Config.isEmpty() || !QDir::isAbsolutePath(Config))
        Config = QDir::home().filePath(QStringLiteral(".config"));
    return QDir(Config).filePath(QStringLiteral("autostart/charge-monitor.desktop"));
}

QString AutostartExec(const QString& ProgramPath) {
    if (IsInstalled(ProgramPath))
        return QStringLiteral("charge-monitor");
    return EscapedValue(QuotedArgument(QFileInfo(ProgramPath).absoluteFilePath()));
}

QString AutostartEntryText(const QString& ProgramPath) {
    // The command is put in by the only arg call. A further call would scan the inserted path as
    // well and could take a doubled % followed by a digit for a place marker.
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Charge Monitor\n"
                          "Comment=Starts recording the charger at login\n"
                          "Exec=%1\n"
                          "Icon=charge-monitor\n"
                          "Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(AutostartExec(ProgramPath));
}

QString ApplyAutostart(bool On, const QString& ProgramPath) {
    const QString FileName = AutostartFile();
    if (!On) {
        QFile Entry(FileName);
        // An entry that is not there counts as removed, so switching the option off twice is no
        // error.
        if (!Entry.exists() || Entry.remove())
            return {};
        // Both texts go in by one arg call, so a % in the file name is not taken for the second
        // marker.
        return QStringLiteral("Cannot remove file \"%1\". %2")
            .arg(QDir::toNativeSeparators(FileName), Entry.errorString());
    }
    const QString Folder = QFileInfo(FileName).absolutePath();
    if (!QDir().mkpath(Folder))
        return CannotCreateFileText(
            FileName,
            QStringLiteral("Cannot create folder \"%1\"").arg(QDir::toNativeSeparators(Folder)));
    const QByteArray Text = AutostartEntryText(ProgramPath).toUtf8();
    const TSaveResult Result = SaveWholeFile(FileName, [&Text](QIODevice& Out) {
        Out.write(Text);
        return QString();
    });
    return Result.Ok() ? QString()
                       : WithDamageNote(CannotCreateFileText(FileName, Result.Reason), Result);
}
