// The system's requests that the program end (SIGTERM from kill or a shutdown, SIGINT from Ctrl+C
// in the terminal that started it, SIGHUP at logout) as a Qt signal on the thread of the object.
// The handler only writes to a pipe that a socket notifier watches, so everything the program
// does about it runs in its event loop. Off POSIX systems nothing is caught.
#pragma once

#include <QObject>

class QSocketNotifier;

class TEndRequests : public QObject {
    Q_OBJECT
public:
    // Catches the signals for as long as it lives; one object at a time.
    explicit TEndRequests(QObject* Parent = nullptr);
    ~TEndRequests() override;

    // Whether a signal has come while the object catches, set by the handler itself: work that
    // does not return to the event loop (a file being opened) stops as soon as it looks.
    static bool Asked();

signals:
    // Once for each signal caught: its number.
    void Requested(int Signal);

private:
    void Read();

    QSocketNotifier* FNotifier = nullptr;
};
