/*
 * Keeps a run's metadata as a JSON object in a side file, with one table of keys, members and
 * length limits that writing, reading and checking walk alike. A read takes a bounded number of
 * bytes, parses them to an object and then picks the fields out of it. A write passes the same
 * length check first, so a field too long to be read back is never stored. Readers return false
 * with a reason, while WriteRunMeta throws.
 */
#include "runexport/runmeta.h"

#include "platform/regularfile.h"
#include "platform/safesave.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>

#include <stdexcept>

namespace {

// Most is compared with QString::size(), so it counts UTF-16 units, not bytes: an emoji outside
// the basic plane takes two.
struct TField {
    const char* Key;
    QString TRunMeta::*Member;
    int Most;
};
// A text field without a row here would be neither written, read nor bounded.
const TField Fields[] = {{"battery", &TRunMeta::Battery, RunMetaMaxField},
                         {"dut", &TRunMeta::Device, RunMetaMaxField},
                         {"operator", &TRunMeta::Operator, RunMetaMaxField},
                         {"notes", &TRunMeta::Notes, RunMetaMaxNotes}};

QString Native(const QString& FileName) {
    return QDir::toNativeSeparators(QFileInfo(FileName).absoluteFilePath());
}

QString CannotRead(const QString& RunFile, const QString& Reason) {
    return QStringLiteral("The metadata of run %1 cannot be read: %2")
        .arg(QFileInfo(RunFile).fileName(), Reason);
}

} // namespace

QString RunMetaFileOf(const QString& RunFile) {
    return RunFile + QLatin1String(RunMetaSuffix);
}

QByteArray RunMetaJson(const TRunMeta& Meta, const QJsonObject& Extra) {
    // Extra goes in first, so a given field replaces a member of the same key, while an empty
    // field leaves it: with "notes" in Extra and Notes empty, Extra's text is written.
    QJsonObject Object = Extra;
    for (const TField& F : Fields)
        if (!(Meta.*F.Member).isEmpty())
            Object.insert(QLatin1String(F.Key), Meta.*F.Member);
    return QJsonDocument(Object).toJson(QJsonDocument::Indented);
}

namespace {

bool FromObject(const QJsonObject& Object, TRunMeta& Meta, QString& Why) {
    // Filled apart and copied only at the end, so a bad third field can't leave the first two
    // changed in Meta.
    TRunMeta Read;
    for (const TField& F : Fields) {
        const QJsonValue Value = Object.value(QLatin1String(F.Key));
        // A missing key and a null both mean a field not given; a number, as in "battery": 5, is
        // refused below.
        if (Value.isUndefined() || Value.isNull())
            continue;
        if (!Value.isString()) {
            Why = QStringLiteral("\"%1\" is no text").arg(QLatin1String(F.Key));
            return false;
        }
        Read.*F.Member = Value.toString();
    }
    const QString Problem = RunMetaProblem(Read);
    if (!Problem.isEmpty()) {
        Why = Problem;
        return false;
    }
    Meta = Read;
    return true;
}

bool ParseObject(const QByteArray& Text, QJsonObject& Object, QString& Why) {
    QJsonParseError Error;
    const QJsonDocument Document = QJsonDocument::fromJson(Text, &Error);
    if (Error.error != QJsonParseError::NoError) {
        Why = QStringLiteral("%1 at byte %2").arg(Error.errorString()).arg(Error.offset);
        return false;
    }
    // Valid JSON can still be an array, such as [1], which has no keys to look up.
    if (!Document.isObject()) {
        Why = QStringLiteral("it holds no JSON object");
        return false;
    }
    Object = Document.object();
    return true;
}

} // namespace

bool ParseRunMeta(const QByteArray& Text, TRunMeta& Meta, QString& Why) {
    QJsonObject Object;
    return ParseObject(Text, Object, Why) && FromObject(Object, Meta, Why);
}

QString RunMetaProblem(const TRunMeta& Meta) {
    for (const TField& F : Fields)
        if ((Meta.*F.Member).size() > F.Most)
            return QStringLiteral("\"%1\" is longer than %2 characters")
                .arg(QLatin1String(F.Key))
                .arg(F.Most);
    return QString();
}

bool ReadSideObject(const QString& RunFile, QJsonObject& Object, QString& Why, QByteArray* Bytes) {
    Object = QJsonObject();
    if (Bytes)
        Bytes->clear();
    QFile File(RunMetaFileOf(RunFile));
    const QFileInfo Info(File.fileName());
    // exists() follows links and is false for one whose target is gone. Such a link goes on to the
    // open below rather than passing for a run without metadata.
    if (!Info.exists() && !Info.isSymLink())
        return true;
    QString Reason;
    if (!OpenRegularFile(File, Reason)) {
        Why = CannotRead(RunFile, Reason);
        return false;
    }
    // One byte over the limit is asked for: 65536 bytes are accepted, while 65537 show the file is
    // too large without reading the rest.
    const QByteArray Text = File.read(RunMetaMaxBytes + 1);
    if (Bytes)
        *Bytes = Text;
    // Tested before the size and the parse, or a read that broke off would be reported as damaged
    // JSON.
    if (File.error() != QFileDevice::NoError) {
        Why = CannotRead(RunFile, File.errorString());
        return false;
    }
    if (Text.size() > RunMetaMaxBytes) {
        Why = CannotRead(RunFile, QStringLiteral("%1 is larger than %2 KB")
                                      .arg(Native(File.fileName()))
                                      .arg(RunMetaMaxBytes / 1024));
        return false;
    }
    QString Problem;
    if (!ParseObject(Text, Object, Problem)) {
        Why = CannotRead(RunFile, Native(File.fileName()) + QStringLiteral(": ") + Problem);
        return false;
    }
    return true;
}

bool ReadRunMeta(const QString& RunFile, TRunMeta& Meta, QString& Why, QByteArray* Bytes) {
    // Emptied up front, and FromObject leaves it alone on failure, so a failed read gives empty
    // metadata; ParseRunMeta keeps the caller's old values instead.
    Meta = TRunMeta();
    QJsonObject Object;
    if (!ReadSideObject(RunFile, Object, Why, Bytes))
        return false;
    QString Problem;
    if (!FromObject(Object, Meta, Problem)) {
        Why = CannotRead(RunFile, Native(RunMetaFileOf(RunFile)) + QStringLiteral(": ") + Problem);
        return false;
    }
    return true;
}

TRunMeta RunMetaOf(const QString& RunFile) {
    TRunMeta Meta;
    QString Why;
    // The result and reason are dropped on purpose: a caller here can't tell a damaged side file
    // from none.
    ReadRunMeta(RunFile, Meta, Why);
    return Meta;
}

void WriteRunMeta(const QString& RunFile, const TRunMeta& Meta, const QJsonObject& Extra) {
    const QString FileName = RunMetaFileOf(RunFile);
    const QString Problem = RunMetaProblem(Meta);
    if (!Problem.isEmpty())
        throw std::runtime_error(QStringLiteral("The metadata of run %1 cannot be stored: %2")
                                     .arg(QFileInfo(RunFile).fileName(), Problem)
                                     .toStdString());
    // Extra alone is enough to keep a file, so the removal needs both to be empty. A side file
    // that isn't there is no error.
    if (Meta.IsEmpty() && Extra.isEmpty()) {
        QFile File(FileName);
        if (File.exists() && !File.remove())
            throw std::runtime_error(QStringLiteral("Cannot remove file \"%1\". %2")
                                         .arg(Native(FileName), File.errorString())
                                         .toStdString());
        return;
    }
    const QByteArray Text = RunMetaJson(Meta, Extra);
    const TSaveResult Saved = SaveWholeFile(FileName, [&](QIODevice& Out) {
        // A write that took fewer bytes than Text holds counts as failed too; the empty string
        // reports success.
        return Out.write(Text) == Text.size() ? QString() : Out.errorString();
    });
    if (!Saved.Ok())
        throw std::runtime_error(
            WithDamageNote(CannotCreateFileText(FileName, Saved.Reason), Saved).toStdString());
}
