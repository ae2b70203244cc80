// A run's metadata on disk: "<run file>.meta.json" beside the run file, a JSON object with the
// battery, the device under test, the operator and free notes (TRunMeta). Written whole, so a
// failed save leaves the old file; read with a bound, so a damaged or hostile file costs little
// and is named in the error. Keys it does not know are left alone when read.
#pragma once

#include "runsummary/runsummary.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// The most a side file may hold, and the most of each field (the notes may be longer).
inline constexpr qint64 RunMetaMaxBytes = 64 * 1024;
inline constexpr int RunMetaMaxField = 200;
inline constexpr int RunMetaMaxNotes = 16000;

// The side file of a run file.
QString RunMetaFileOf(const QString& RunFile);

// The metadata as its side file holds it: the fields given, in a JSON object, plus Extra's
// members (a converted file says where it came from).
QByteArray RunMetaJson(const TRunMeta& Meta, const QJsonObject& Extra = QJsonObject());
// Reads the text of a side file; false with the reason when it is no JSON object or a field is
// no text or too long. Meta is left as it was then.
bool ParseRunMeta(const QByteArray& Text, TRunMeta& Meta, QString& Why);
// Why the metadata may not be stored (a field too long); empty when it may.
QString RunMetaProblem(const TRunMeta& Meta);

// The metadata of RunFile: empty and true when it has no side file; false with the reason
// ("The metadata of run ... cannot be read: ...") when the side file cannot be read, is larger
// than RunMetaMaxBytes or is damaged. Bytes, when given, gets what was read of the side file (a
// damaged one's too; empty for none), so that a reader may hash what it took.
bool ReadRunMeta(const QString& RunFile, TRunMeta& Meta, QString& Why, QByteArray* Bytes = nullptr);
// The JSON object of File's side file, as ReadRunMeta reads it (empty for none).
bool ReadSideObject(const QString& File, QJsonObject& Object, QString& Why,
                    QByteArray* Bytes = nullptr);
// ReadRunMeta's metadata, empty where it failed.
TRunMeta RunMetaOf(const QString& RunFile);
// Stores the metadata of RunFile in its side file, written whole; metadata with no field given
// removes the side file. Throws std::runtime_error saying why it failed.
void WriteRunMeta(const QString& RunFile, const TRunMeta& Meta,
                  const QJsonObject& Extra = QJsonObject());
