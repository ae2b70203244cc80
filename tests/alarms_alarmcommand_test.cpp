// Where alarms go besides the window: the run's events file, a program of the user's (no shell,
// the alarm in its environment, killed after its time), and a desktop notification sent to a
// notification service of the test's own on a private session bus.
#include "alarms/alarmcommand.h"
#include "alarms/alarmevents.h"
#include "alarms/alarmnotify.h"

#include "testapp.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMetaType>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <limits>
#include <vector>

// Without a window a core application is enough, but processes and D-Bus calls need its event
// loop.
CM_TEST_APPLICATION(QCoreApplication);

namespace {

// A file that cannot be opened reads as empty, so a comparison with the expected text fails
// instead of the test stopping here.
QByteArray Contents(const QString& Name) {
    QFile F(Name);
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

// Rule must be a text that parses to at least one rule, since the first is taken unchecked. The
// local time is fixed, so that whole rows can be compared as text.
TAlarmEvent Event(TAlarmEvent::TWhat What, const char* Rule, double Value, double Time = 12.5) {
    TAlarmEvent E;
    E.What = What;
    E.Rule = TAlarmRules::Parse(Rule).Rules.front();
    E.Value = Value;
    E.When = QDateTime(QDate(2026, 12, 14), QTime(2, 14, 7));
    E.SampleTime = Time;
    return E;
}

TEST(AlarmEvents, EachEventIsARowBesideTheRunFile) {
    QTemporaryDir Dir;
    const QString Run = Dir.filePath("run-Bay 2-20261214-021000.csv");
    EXPECT_EQ(AlarmEventsFileOf(Run), Run + ".events.csv");
    // AppendAlarmEvent returns the reason of a failure, so an empty string means the row was
    // written. The charger's name holds a comma to make the row need quotes.
    ASSERT_EQ(AppendAlarmEvent(Run, Event(TAlarmEvent::Raised, "temperature>330", 341), "Bay, 2"),
              QString());
    // The event carries the sample time 12.5 like the others, yet its row must leave time_s empty:
    // a rule on the line's silence has no place on the charge's clock.
    ASSERT_EQ(AppendAlarmEvent(Run, Event(TAlarmEvent::Raised, "nodata>30", 31), "Bay, 2"),
              QString());
    // Built by hand because an acknowledgement has no rule, which Event would demand; its row
    // leaves time, rule, value and text empty.
    TAlarmEvent Seen;
    Seen.What = TAlarmEvent::Acknowledged;
    Seen.When = QDateTime(QDate(2026, 12, 14), QTime(2, 15, 0));
    ASSERT_EQ(AppendAlarmEvent(Run, Seen, "Bay, 2"), QString());
    ASSERT_EQ(AppendAlarmEvent(Run, Event(TAlarmEvent::Cleared, "temperature>330", 320), "Bay, 2"),
              QString());
    EXPECT_EQ(Contents(AlarmEventsFileOf(Run)),
              "time_s,local_time,charger,event,rule,value,text\n"
              "12.5,2026-12-14T02:14:07,\"Bay, 2\",raised,temperature>330,341,"
              "temperature 341 counts above 330\n"
              ",2026-12-14T02:14:07,\"Bay, 2\",raised,nodata>30,31,no data for 31 s\n"
              ",2026-12-14T02:15:00,\"Bay, 2\",acknowledged,,,\n"
              "12.5,2026-12-14T02:14:07,\"Bay, 2\",cleared,temperature>330,320,"
              "temperature back at 320 counts (limit 330)\n");
    // Four rows but two alarms: the acknowledged and cleared rows do not count. A run without an
    // events file counts as none.
    EXPECT_EQ(CountAlarmsRaised(Run), 2);
    EXPECT_EQ(CountAlarmsRaised(Dir.filePath("run-none.csv")), 0);
    EXPECT_FALSE(AppendAlarmEvent(Dir.filePath("no/such/folder/run.csv"),
                                  Event(TAlarmEvent::Raised, "error", 1), "x")
                     .isEmpty());
}

// A damaged events file (a crash mid-row, junk from a disk error, a stray quote) still gives
// its good rows; a stray quote takes no rows after it into a field.
TEST(AlarmEvents, ADamagedEventsFileGivesItsGoodRows) {
    QTemporaryDir Dir;
    const QString Run = Dir.filePath("run-20261214-021000.csv");
    QFile F(AlarmEventsFileOf(Run));
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    // Rows 1, 3, 4 and 5 are whole; row 2 is cut short mid-line and row 6 ends the file without
    // its remaining fields. The junk needs its length of 11 given, because it begins with a zero
    // byte, at which a plain C string would end.
    F.write(QByteArray(AlarmEventsHeader) + "\n" +
            "1,2026-12-14T02:10:01,Charger 1,raised,voltage>12,12.5,voltage 12.5 V above 12\n" +
            QByteArray("\0\1\2\xff\xfe junk\n", 11) + "2,2026-12-14T02:10:02,Char\n" +
            "3,2026-12-14T02:10:03,Charger 1,raised,error,1,a \"stray quote\n" + "\n" +
            "4,2026-12-14T02:10:04,Charger 1,cleared,voltage>12,11,back\n" +
            "5,2026-12-14T02:10:05,Charger 1,raised,current>2,3,current 3 A above 2\n" +
            "6,2026-12-14T02:10:0");
    F.close();
    const std::vector<TAlarmEventRow> Rows = ReadAlarmEvents(Run, 100);
    // The four rows left are numbers 1, 3, 4 and 5 of the file, so Rows[1] is the one with the
    // stray quote and Rows[3] is row 5.
    ASSERT_EQ(Rows.size(), 4u);
    EXPECT_EQ(Rows[1].Text, "a \"stray quote");
    EXPECT_EQ(Rows[2].Event, "cleared");
    EXPECT_EQ(Rows[3].Rule, "current>2");
    // Rows 1, 3 and 5 are raised and row 4 is cleared. Sorting the rows to a single run must give
    // the same 3.
    EXPECT_EQ(CountAlarmsRaised(Run), 3);
    EXPECT_EQ(AlarmsRaisedByRun(ReadRunEvents({Run}), {TRunSummary()}), std::vector<int>{3});
}

// Which run of a file's runs each row of its events file goes to: by the charge's clock for a
// rule on the samples, by local time for a rule on the line's time, in order without a start.
TEST(AlarmEvents, TheRowsOfAFileOfSeveralRunsGoToTheirRuns) {
    // Two charges of 100 s and 50 s from 08:00:00, the first with 20 s of cool-down: the
    // second begins at 08:02:00.
    const QDateTime Start(QDate(2026, 12, 14), QTime(8, 0, 0));
    // The second run is given no start of its own: it follows from the first, 100 s of charge and
    // 20 s of cool-down after From. An invalid From leaves both runs without a start.
    const auto Runs = [](const QDateTime& From) {
        std::vector<TRunSummary> R(2);
        R[0].Start = From;
        R[0].Duration = 100;
        R[0].CoolDownSeconds = 20;
        R[1].Duration = 50;
        return R;
    };
    // Time is the charge's clock, NaN for a rule on the line's time. Seconds is the local time
    // after 08:00:00; a negative one leaves the row without a local time.
    const auto Row = [](double Time, int Seconds, const char* Event) {
        TAlarmEventRow R;
        R.SampleTime = Time;
        if (Seconds >= 0)
            R.When = QDateTime(QDate(2026, 12, 14), QTime(8, 0, 0)).addSecs(Seconds);
        R.Event = QString::fromLatin1(Event);
        return R;
    };
    const double None = std::numeric_limits<double>::quiet_NaN();
    // The second run begins at 120 s. A row at clock 30 and local 150 s is therefore its own,
    // while one at clock 0 and local 110 s is still in the first run's cool-down. Clock 500 fits
    // neither charge, so local 70 s and 125 s decide: runs 0 and 1. Once a row has gone to run 1,
    // later ones stay there, even one at local 20 s. Without a start the clock going from 80 to 30
    // opens run 1, and a row without a clock stays with the run before it.
    const struct {
        const char* what;
        std::vector<TAlarmEventRow> rows;
        bool started; // the file's name gave its start
        std::vector<std::size_t> runs;
    } cases[] = {
        {"on the samples: the clock that covers it, the run begun by then",
         {Row(50, 50, "raised"), Row(60, 60, "cleared"), Row(30, 150, "raised")},
         true,
         {0, 0, 1}},
        {"in the cool-down: still the first run",
         {Row(90, 90, "raised"), Row(0, 110, "raised"), Row(10, 130, "raised")},
         true,
         {0, 0, 1}},
        {"on the line's time: the run begun last by then, after its end too",
         {Row(None, 30, "raised"), Row(None, 118, "raised"), Row(None, 121, "raised"),
          Row(None, 4000, "raised")},
         true,
         {0, 0, 1, 1}},
        {"a time no charge's clock covers: by local time",
         {Row(500, 70, "raised"), Row(500, 125, "raised")},
         true,
         {0, 1}},
        {"never back to an earlier run",
         {Row(30, 150, "raised"), Row(None, 20, "raised"), Row(80, 40, "raised")},
         true,
         {1, 1, 1}},
        {"no start: the clock falling back begins the next run",
         {Row(50, 50, "raised"), Row(None, -1, "raised"), Row(80, 80, "raised"),
          Row(30, 150, "raised"), Row(None, 160, "raised")},
         false,
         {0, 0, 0, 1, 1}},
        {"no local times: the same",
         {Row(50, -1, "raised"), Row(30, -1, "raised"), Row(40, -1, "cleared")},
         true,
         {0, 1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<TRunSummary> R = Runs(c.started ? Start : QDateTime());
        EXPECT_EQ(AlarmEventRuns(c.rows, R), c.runs);
        std::vector<int> Counts(2, 0);
        // The expected counts come from the table's own runs, so both functions are held to one
        // answer. In the first case the cleared row adds nothing: runs 0, 0, 1 give counts 1 and
        // 1.
        for (std::size_t I = 0; I < c.rows.size(); ++I)
            Counts[c.runs[I]] += IsAlarmRaised(c.rows[I]) ? 1 : 0;
        EXPECT_EQ(AlarmsRaisedByRun(c.rows, R), Counts);
    }
    // One run takes every row, whatever its times.
    const std::vector<TAlarmEventRow> Any{Row(500, 9999, "raised"), Row(None, -1, "raised")};
    // With a single run there is nothing to choose, so a clock of 500 and a missing time both go
    // to run 0.
    EXPECT_EQ(AlarmEventRuns(Any, {TRunSummary()}), (std::vector<std::size_t>{0, 0}));
    // Rows without any run to take them give an empty result, not a count.
    EXPECT_TRUE(AlarmsRaisedByRun(Any, {}).empty());
}

// Gives each test a fresh folder with an executable script in it, which records its arguments and
// the alarm's variables in a file named after the event.
class AlarmCommandTest : public ::testing::Test {
protected:
    // The script writes to a temporary name and then renames it, so the result file appears whole,
    // and it sorts the variables so their order is fixed. A first argument "sleep" keeps it
    // running for 30 s after that; the exit status 3 is one a test can recognise.
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        Script = Dir.filePath("alarm.sh");
        QFile F(Script);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        // The user's program: it writes what it was given.
        F.write("#!/bin/sh\n"
                "out=\"$(dirname \"$0\")/got-$CM_ALARM_EVENT\"\n"
                "for a in \"$@\"; do printf 'arg %s\\n' \"$a\"; done > \"$out.tmp\"\n"
                "env | grep '^CM_ALARM_' | sort >> \"$out.tmp\"\n"
                "mv \"$out.tmp\" \"$out\"\n"
                "[ \"$1\" = sleep ] && sleep 30\n"
                "exit 3\n");
        // Closed before any run: the content must be on disk, and Linux refuses to execute a file
        // still open for writing.
        F.close();
        // A newly written file has no execute permission, and without it the program could not be
        // started.
        F.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QTemporaryDir Dir;
    QString Script;
};

TEST_F(AlarmCommandTest, TheProgramGetsTheAlarmInItsEnvironmentAndNoShellReadsIt) {
    TAlarmCommand Command;
    // A space, a semicolon and a command substitution: a shell would split or run them, so each
    // arriving as one unchanged argument shows that none was between.
    Command.SetCommand(Script, {"a b", "c;d", "$(touch pwned)"});
    QStringList Ends;
    Command.OnEnded = [&](const TAlarmCall& Call, const QString& How, bool Ok) {
        Ends << Call.Event + ": " + How + (Ok ? " ok" : "");
    };
    // The fields are charger, rule, value, text, local time and event, as the variables checked
    // below show. The text holds a command substitution too, which must come through as plain
    // characters.
    ASSERT_TRUE(Command.Run({"Bay 2", "temperature>330", "341",
                             "temperature 341 counts above 330; $(touch pwned2)",
                             "2026-12-14T02:14:07", "raised"}));
    // The end is reported through the event loop, not by Run itself. Waiting for it also means
    // that the script has finished its file before it is read.
    ASSERT_TRUE(WaitUntil([&] { return !Ends.isEmpty(); }));
    // A status other than 0 is told with its number and not as a success, hence no " ok" at the
    // end.
    EXPECT_EQ(Ends, QStringList("raised: exit status 3"));
    EXPECT_EQ(Contents(Dir.filePath("got-raised")),
              "arg a b\narg c;d\narg $(touch pwned)\n"
              "CM_ALARM_CHARGER=Bay 2\nCM_ALARM_EVENT=raised\nCM_ALARM_RULE=temperature>330\n"
              "CM_ALARM_TEXT=temperature 341 counts above 330; $(touch pwned2)\n"
              "CM_ALARM_TIME=2026-12-14T02:14:07\nCM_ALARM_VALUE=341\n");
    EXPECT_FALSE(QFileInfo::exists(Dir.filePath("pwned")));
    EXPECT_FALSE(QFileInfo::exists("pwned2"));
}

TEST_F(AlarmCommandTest, ARunThatTakesTooLongIsKilledAndOneThatCannotStartIsTold) {
    TAlarmCommand Command;
    Command.SetCommand(Script, {"sleep"});
    // Far below the script's 30 s sleep, so the time limit ends the run; the message tells the
    // same 300 ms as 0.3 s.
    Command.SetTimeoutMs(300);
    QStringList Ends;
    Command.OnEnded = [&](const TAlarmCall&, const QString& How, bool) { Ends << How; };
    Command.Run({"c", "r", "v", "t", "now", "raised"});
    ASSERT_TRUE(WaitUntil([&] { return !Ends.isEmpty(); }));
    EXPECT_EQ(Ends, QStringList("killed after 0.3 s"));

    // The same object takes a new command once the earlier run has ended.
    Command.SetCommand(Dir.filePath("no-such-program"), {});
    Command.Run({"c", "r", "v", "t", "now", "raised"});
    // A program that cannot start is reported through OnEnded as well; Ends still holds the killed
    // run, so this one is the second entry.
    ASSERT_TRUE(WaitUntil([&] { return Ends.size() == 2; }));
    // Only the beginning is compared, as the rest is a reason whose wording may differ between
    // systems.
    EXPECT_TRUE(Ends[1].startsWith("could not start: ")) << Ends[1].toStdString();
}

TEST_F(AlarmCommandTest, AFewRunAtOnceTheOthersWaitAndTooManyAreCounted) {
    TAlarmCommand Command;
    Command.SetCommand(Script, {"sleep"});
    // Fills every running place and then every waiting one. The sleeping scripts hold their
    // places, so none comes free during the loop.
    for (int I = 0; I < TAlarmCommand::RunningAtMost + TAlarmCommand::WaitingAtMost; ++I)
        ASSERT_TRUE(Command.Run({"c", "r", "v", "t", "now", "raised"}));
    // One call beyond both limits is refused with false and counted as dropped, leaving the
    // running and waiting numbers as they were.
    EXPECT_FALSE(Command.Run({"c", "r", "v", "t", "now", "raised"}));
    EXPECT_EQ(Command.Running(), TAlarmCommand::RunningAtMost);
    EXPECT_EQ(Command.Waiting(), TAlarmCommand::WaitingAtMost);
    EXPECT_EQ(Command.Dropped(), 1);
    Command.SetCommand(QString(), {});
    // With an empty program Run succeeds even though every place is still taken, and a caller need
    // not treat it as a lost alarm.
    EXPECT_TRUE(Command.Run({"c", "r", "v", "t", "now", "raised"})); // nothing to run
}

// The notification service of the test: it keeps what it was sent.
class TFakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    QStringList Got;
    // Stays -1 until a call arrives, so it cannot be mistaken for one of the urgencies 0 to 2.
    int Urgency = -1;
public slots:
    // The types and their order are those of the standard Notify call; Qt matches a slot by its
    // signature, so changing one would leave the call unanswered. Unnamed parameters are accepted
    // but not kept.
    Q_SCRIPTABLE uint Notify(const QString& App, uint, const QString&, const QString& Summary,
                             const QString& Body, const QStringList&, const QVariantMap& Hints,
                             int) {
        Got << App + " | " + Summary + " | " + Body;
        Urgency = Hints.value("urgency").toInt();
        // The number returned is the notification's id, which must not be 0; the list has just
        // grown, so the first id is 1.
        return uint(Got.size());
    }
};

TEST(DesktopNotifier, AnAlarmReachesTheServiceOnTheSessionBus) {
    // The bus is a daemon of the test's own, so nothing shows on the desktop of whoever runs it; a
    // machine without the daemon skips the test.
    const QString Daemon = QStandardPaths::findExecutable("dbus-daemon");
    if (Daemon.isEmpty())
        GTEST_SKIP() << "no dbus-daemon";
    QProcess Bus;
    // --nofork keeps the daemon this process's child, so that terminate reaches it, and
    // --print-address=1 puts its address on standard output.
    Bus.start(Daemon, {"--session", "--nofork", "--print-address=1"});
    ASSERT_TRUE(Bus.waitForStarted(20000));
    ASSERT_TRUE(WaitUntil([&] { return Bus.canReadLine(); }));
    // The line ends with a line break, which is not part of the address.
    const QString Address = QString::fromLatin1(Bus.readLine()).trimmed();
    {
        // Service and notifier get connections under different names, so that the message really
        // passes through the daemon as it would between two programs.
        QDBusConnection Service = QDBusConnection::connectToBus(Address, "service");
        ASSERT_TRUE(Service.isConnected()) << Service.lastError().message().toStdString();
        TFakeNotifications Fake;
        // Name and object must both be registered before the first Notify, or the call would find
        // nobody to take it.
        ASSERT_TRUE(Service.registerService("org.freedesktop.Notifications"));
        ASSERT_TRUE(Service.registerObject("/org/freedesktop/Notifications", &Fake,
                                           QDBusConnection::ExportScriptableSlots));
        TDesktopNotifier Notifier(QDBusConnection::connectToBus(Address, "monitor"));
        Notifier.Notify("Alarm: Charger 2", "temperature 341 counts above 330", true);
        // The service lives in the test's own thread, so its slot runs while events are handled
        // during this wait, not inside Notify.
        ASSERT_TRUE(WaitUntil([&] { return !Fake.Got.isEmpty(); }));
        EXPECT_EQ(
            Fake.Got,
            QStringList("Charge Monitor | Alarm: Charger 2 | temperature 341 counts above 330"));
        // The notifier's last argument chooses the urgency: true sends 2, critical in the desktop
        // notification standard, and false sends 1, normal.
        EXPECT_EQ(Fake.Urgency, 2);
        Notifier.Notify("Charger 2", "charge ended: Charge completed well", false);
        ASSERT_TRUE(WaitUntil([&] { return Fake.Got.size() == 2; }));
        EXPECT_EQ(Fake.Urgency, 1);
    }
    // Qt keeps named connections in a global list until they are disconnected. The block above has
    // ended by now, so the objects using them are gone, and the daemon is stopped last.
    QDBusConnection::disconnectFromBus("service");
    QDBusConnection::disconnectFromBus("monitor");
    Bus.terminate();
    Bus.waitForFinished(20000);

    // No bus at all: nothing is sent, nothing waits.
    TDesktopNotifier Nowhere(QDBusConnection::connectToBus("unix:path=/nonexistent", "none"));
    // The address leads to no socket, so the connection is not made; Notify must still return at
    // once and leave the count of sent messages at 0.
    Nowhere.Notify("x", "y", true);
    EXPECT_EQ(Nowhere.Sent(), 0);
}

} // namespace

#include "alarms_alarmcommand_test.moc"
