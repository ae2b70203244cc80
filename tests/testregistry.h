// A registry file of the test's own, in a temporary folder, for as long as the object lives.
#pragma once

#include "platform/registry.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

class TTestRegistry {
public:
    TTestRegistry() : FileName(Dir.filePath("registry.reg")) { SetRegistryFile(FileName); }
    ~TTestRegistry() { SetRegistryFile(QString()); }
    TTestRegistry(const TTestRegistry&) = delete;
    TTestRegistry& operator=(const TTestRegistry&) = delete;

    void WriteFile(const QByteArray& Bytes) const {
        QFile File(FileName);
        ASSERT_TRUE(File.open(QIODevice::WriteOnly));
        File.write(Bytes);
    }
    QByteArray FileText() const {
        QFile File(FileName);
        return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
    }

    QTemporaryDir Dir;
    const QString FileName;
};
