// chargetool import: a recorded run as a graph data file, and nothing written for a bad row.
#include "testtools.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

bool Write(const QString& name, const QByteArray& bytes) {
    QFile f(name);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

using ImportTest = ToolTest;

TEST_F(ImportTest, ARunBecomesAGraphFileThatExportReads) {
    ASSERT_TRUE(Write(path("run.csv"), "time_s,voltage_V,current_A,temperature,state,error\n"
                                       "9,1,2,3,6,0\n0,0,0,0,8,0\n1,12.5,1.5,300,3,0\n"
                                       "2,12.75,1.25,301,3,0\n"));
    const ToolResult r = runTool({"import", path("run.csv"), path("run.dat")}, registry());
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.status, 0) << r.err.constData();
    EXPECT_TRUE(r.err.isEmpty());
    const ToolResult e = runTool({"export", path("run.dat")}, registry());
    EXPECT_EQ(e.out, "graph,series,x,y\n"
                     "current,1,1,1.5\ncurrent,1,2,1.25\n"
                     "voltage,1,1,12.5\nvoltage,1,2,12.75\n"
                     "temperature,1,1,300\ntemperature,1,2,301\n");
}

TEST_F(ImportTest, ABadRowIsNamedAndNothingIsWritten) {
    ASSERT_TRUE(Write(path("run.csv"), "time_s,voltage_V,current_A,temperature,state,error\n"
                                       "1,12.5,1.5,300,3,0\n1,12.5\n"));
    const ToolResult r = runTool({"import", path("run.csv"), path("run.dat")}, registry());
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "chargetool import: Line 3 of \"" +
                         QDir::toNativeSeparators(path("run.csv")).toUtf8() +
                         "\" is not a sample row\n");
    EXPECT_FALSE(QFile::exists(path("run.dat")));
}

} // namespace
