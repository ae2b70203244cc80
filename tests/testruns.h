// Run files for the tests of the runs: sample CSVs of known figures, written as the run log
// writes them; local times and file contents.
#pragma once

#include "runlog/samplecsv.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QString>

#include <vector>

// A charge at constant current and voltage: samples every second from 0 to Seconds, the
// temperature rising evenly from 200 to MaxTemperature, the last sample carrying Error.
// Its summary: Seconds long, Current x Seconds / 3600 Ah, Voltage times that Wh.
struct TTestRun {
    const char* Name;
    int Seconds;
    double Current;
    double Voltage;
    double MaxTemperature;
    int Error;
};

inline QByteArray TestRunRows(const TTestRun& Run, int From = 0) {
    QByteArray Out;
    for (int T = From; T <= Run.Seconds; ++T) {
        const double Temperature = 200 + (Run.MaxTemperature - 200) * T / Run.Seconds;
        const TChargeSample S{double(T),   Run.Voltage, Temperature,
                              Run.Current, 6,           T == Run.Seconds ? Run.Error : 0};
        AppendSampleRow(Out, S);
    }
    return Out;
}

inline QByteArray TestRunCsv(const TTestRun& Run) {
    return QByteArray(SampleCsvHeader) + '\n' + TestRunRows(Run);
}

inline bool WriteTestRun(const QString& Folder, const TTestRun& Run) {
    QDir().mkpath(Folder);
    QFile F(QDir(Folder).filePath(QString::fromUtf8(Run.Name)));
    const QByteArray Bytes = TestRunCsv(Run);
    return F.open(QIODevice::WriteOnly) && F.write(Bytes) == Bytes.size();
}

// Goes on with the run for More seconds, as the log would if it had been recording still.
inline bool ExtendTestRun(const QString& Folder, TTestRun& Run, int More) {
    QFile F(QDir(Folder).filePath(QString::fromUtf8(Run.Name)));
    const int From = Run.Seconds + 1;
    Run.Seconds += More;
    TTestRun Rest = Run;
    const QByteArray Bytes = TestRunRows(Rest, From);
    return F.open(QIODevice::Append) && F.write(Bytes) == Bytes.size();
}

inline QDateTime Local(int y, int mo, int d, int h, int mi, int s) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
}

inline QByteArray ReadAll(const QString& name) {
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The good rows of a sample CSV, in order; none when it cannot be read.
inline std::vector<TChargeSample> RunFileRows(const QString& Name) {
    std::vector<TChargeSample> Rows;
    QFile F(Name);
    if (!F.open(QIODevice::ReadOnly))
        return Rows;
    TSampleCsvReader Reader(F);
    TChargeSample S{};
    while (Reader.Next(S))
        Rows.push_back(S);
    return Rows;
}

// One field of each of those rows (&TChargeSample::Time, ...).
inline std::vector<double> RunFileColumn(const QString& Name, double TChargeSample::*Field) {
    std::vector<double> Values;
    for (const TChargeSample& S : RunFileRows(Name))
        Values.push_back(S.*Field);
    return Values;
}
