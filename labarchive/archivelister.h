// The archive's runs listed for a window, off the main thread: a page of runs of a filter and
// what the filters offer, asked of the database by a thread of the lister's own (one listing at
// a time, on a connection kept between them) and handed to the main thread as a queued call. A
// listing asked for while another is at work replaces it: only the newest one is delivered.
#pragma once

#include "labarchive/archivelist.h"

#include <QObject>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <memory>
#include <mutex>

class TArchiveLister : public QObject {
    Q_OBJECT
public:
    explicit TArchiveLister(QObject* Parent = nullptr);
    // Drops the listings not yet begun and waits for the one at work.
    ~TArchiveLister() override;

    // The libpq connection string or service name; a new one is connected at the next listing.
    void SetDatabase(const QString& Database);
    QString Database() const { return FDatabase; }

    // Lists the runs of the filter from Offset, at most Limit of them; Listed or Failed follows.
    void List(const TArchiveFilter& Filter, qint64 Offset, int Limit);
    // A listing is at work.
    bool Busy() const { return FBusy; }

    // Of the last listing delivered.
    const TArchivePage& Page() const { return FPage; }
    const TArchiveChoices& Choices() const { return FChoices; }
    const TArchiveFilter& Filter() const { return FFilter; }
    // Why it failed; empty when it did not.
    QString Problem() const { return FProblem; }

signals:
    void Listed();
    void Failed(const QString& Reason);

private:
    // Runs on the main thread, posted by the worker: delivers what it left in FDone.
    Q_INVOKABLE void DeliverDone();

    struct TDone {
        quint64 Generation = 0;
        TArchiveFilter Filter;
        TArchivePage Page;
        TArchiveChoices Choices;
        QString Problem;
    };
    // What the worker keeps between listings: its connection.
    struct TWorker;

    QString FDatabase;
    TArchiveFilter FFilter;
    TArchivePage FPage;
    TArchiveChoices FChoices;
    QString FProblem;
    bool FBusy = false;
    quint64 FGeneration = 0;
    std::shared_ptr<std::atomic<quint64>> FCurrent;
    std::shared_ptr<TWorker> FWorker;
    std::mutex FDoneLock;
    std::unique_ptr<TDone> FDone; // the newest listing made, not yet delivered
    QThreadPool FPool;            // last: waited for before the rest goes
};
