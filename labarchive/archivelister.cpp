/*
 * Carries a listing from the main thread to a pool thread and back. List stamps its request with a
 * new generation and queues it; the task fetches a page and the filter choices, leaves them in
 * FDone under FDoneLock and posts DeliverDone, which publishes them only if their generation is
 * still the newest. The connection in FWorker is used by the pool's one thread alone, so it needs
 * no lock.
 */
#include "labarchive/archivelister.h"

#include "labarchive/archiveschema.h"
#include "labarchive/pgconnection.h"

struct TArchiveLister::TWorker {
    std::unique_ptr<TPgConnection> Connection;
    QString Database; // the one connected to
};

TArchiveLister::TArchiveLister(QObject* Parent)
    : QObject(Parent), FCurrent(std::make_shared<std::atomic<quint64>>(0)),
      FWorker(std::make_shared<TWorker>()) {
    FPool.setMaxThreadCount(1);
}

TArchiveLister::~TArchiveLister() {
    // Generations start at 1, so 0 matches no task: one that begins after this returns before it
    // touches the database.
    FCurrent->store(0);
    FPool.clear();
    FPool.waitForDone();
}

void TArchiveLister::SetDatabase(const QString& Database) {
    FDatabase = Database;
}

void TArchiveLister::List(const TArchiveFilter& Filter, qint64 Offset, int Limit) {
    const quint64 Generation = ++FGeneration;
    FCurrent->store(Generation);
    FPool.clear(); // a listing not yet begun is of no use now
    FBusy = true;
    const std::shared_ptr<std::atomic<quint64>> Current = FCurrent;
    const std::shared_ptr<TWorker> Worker = FWorker;
    // Copied here, as SetDatabase may change FDatabase on the main thread while the task runs.
    const QString Database = FDatabase;
    FPool.start([this, Current, Worker, Database, Generation, Filter, Offset, Limit] {
        if (Current->load() != Generation)
            return;
        auto Done = std::make_unique<TDone>();
        Done->Generation = Generation;
        Done->Filter = Filter;
        // Once again after a connection that broke since the last listing.
        for (int Attempt = 0; Attempt < 2; ++Attempt) {
            try {
                if (!Worker->Connection || !Worker->Connection->Ok() ||
                    Worker->Database != Database) {
                    Worker->Connection.reset();
                    Worker->Connection = std::make_unique<TPgConnection>(Database);
                    Worker->Database = Database;
                    PrepareArchiveSchema(*Worker->Connection);
                }
                Done->Page = ListArchivedRuns(*Worker->Connection, Filter, Offset, Limit);
                Done->Choices = ListArchiveChoices(*Worker->Connection, Filter.Station);
                Done->Problem.clear();
                break;
            } catch (const EArchiveError& E) {
                Done->Problem = E.Message();
                // Only a connection that broke gets the second attempt. An error on a live one
                // ends the loop, and so does a failure to connect, which leaves Connection null.
                const bool Broke = Worker->Connection && !Worker->Connection->Ok();
                if (!Broke)
                    break;
                Worker->Connection.reset();
            }
        }
        {
            std::lock_guard<std::mutex> Guard(FDoneLock);
            FDone = std::move(Done);
        }
        QMetaObject::invokeMethod(this, "DeliverDone", Qt::QueuedConnection);
    });
}

void TArchiveLister::DeliverDone() {
    std::unique_ptr<TDone> Done;
    {
        std::lock_guard<std::mutex> Guard(FDoneLock);
        Done = std::move(FDone);
    }
    // FDone may be empty: when two finished tasks post two calls, the first call can take the
    // newer result. For a stale result FBusy stays true, as the newer listing is still to come.
    if (!Done || Done->Generation != FGeneration)
        return;
    FBusy = false;
    FFilter = Done->Filter;
    FProblem = Done->Problem;
    if (!FProblem.isEmpty()) {
        emit Failed(FProblem);
        return;
    }
    FPage = std::move(Done->Page);
    FChoices = std::move(Done->Choices);
    emit Listed();
}
