// Telling the files the program opens apart by their contents, not their names: a graph data
// file begins with its magic as a string value, after the value's kind byte and its length byte
// ("\x06\x09xygg03.01"); anything else is read as a run log, whose reader says what is wrong
// with a file that is none.
#pragma once

#include <QString>

enum class TFileKind { GraphData, RunLog };

// False when the file cannot be opened; Reason then says why (as OpenRegularFile does).
bool DetectFileKind(const QString& FileName, TFileKind& Kind, QString& Reason);
