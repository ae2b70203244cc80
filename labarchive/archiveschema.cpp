/*
 * Brings the archive's tables from the version found in the database to the one asked for, by
 * running the missing entries of SchemaSteps in order. PrepareArchiveSchema reads the version
 * without a lock, returns at once if that will do, and otherwise reads it again under an advisory
 * lock before it runs a step. Each step is recorded in schema_version in the transaction that runs
 * it, so the recorded version and the tables change together.
 */
#include "labarchive/archiveschema.h"

#include "labarchive/pgconnection.h"

#include <QString>

#include <algorithm>
#include <iterator>

namespace {

// The key of the advisory lock the steps run under ("CMschema" in ASCII).
constexpr qint64 SchemaLockKey = 0x434d736368656d61;

// Step N brings the schema from version N - 1 to N. Never change a step once it has shipped: add
// the next one.
const char* const SchemaSteps[] = {
    // 1: runs, their samples and their alarm events.
    "CREATE TABLE charge_monitor.runs ("
    " id bigserial PRIMARY KEY,"
    " station text NOT NULL,"
    " charger text,"
    " file text NOT NULL,"
    " run integer NOT NULL,"
    " start timestamptz,"
    " duration_s double precision,"
    " samples bigint NOT NULL,"
    " gaps bigint NOT NULL,"
    " gap_s double precision,"
    " charge_in_ah double precision,"
    " charge_out_ah double precision,"
    " energy_in_wh double precision,"
    " energy_out_wh double precision,"
    " v_min_v double precision,"
    " v_max_v double precision,"
    " v_end_v double precision,"
    " i_max_a double precision,"
    " t_min double precision,"
    " t_max double precision,"
    " outcome text NOT NULL,"
    " outcome_code integer NOT NULL,"
    " outcome_s double precision,"
    " first_s double precision,"
    " joined boolean NOT NULL,"
    " cooldown_samples bigint NOT NULL,"
    " cooldown_s double precision,"
    " t_cooldown_end double precision,"
    " t_max_c double precision,"
    " alarms integer NOT NULL DEFAULT 0,"
    " summary jsonb NOT NULL,"
    " sha256 text NOT NULL,"
    " uploaded_at timestamptz NOT NULL DEFAULT now(),"
    " UNIQUE (station, file, run));"
    "CREATE INDEX runs_by_start ON charge_monitor.runs (start DESC NULLS LAST, id DESC);"
    "CREATE INDEX runs_by_charger ON charge_monitor.runs (station, charger);"
    "CREATE TABLE charge_monitor.samples ("
    " run bigint NOT NULL REFERENCES charge_monitor.runs (id) ON DELETE CASCADE,"
    " seq bigint NOT NULL,"
    " time_s double precision NOT NULL,"
    " voltage_v double precision NOT NULL,"
    " current_a double precision NOT NULL,"
    " temperature double precision NOT NULL,"
    " state integer NOT NULL,"
    " error integer NOT NULL,"
    " PRIMARY KEY (run, seq));"
    "CREATE TABLE charge_monitor.events ("
    " run bigint NOT NULL REFERENCES charge_monitor.runs (id) ON DELETE CASCADE,"
    " seq integer NOT NULL,"
    " time_s double precision,"
    " local_time timestamp,"
    " charger text,"
    " event text NOT NULL,"
    " rule text,"
    " value double precision,"
    " text text,"
    " PRIMARY KEY (run, seq));",
    // 2: what the user told of each run, from its metadata side file.
    "ALTER TABLE charge_monitor.runs"
    " ADD COLUMN battery text,"
    " ADD COLUMN dut text,"
    " ADD COLUMN operator text,"
    " ADD COLUMN notes text;",
};

// Step N sits at index N - 1, so the count of steps must equal the newest version: a step added
// without raising ArchiveSchemaVersion, or the reverse, does not compile.
static_assert(std::size(SchemaSteps) == ArchiveSchemaVersion);

} // namespace

int PrepareArchiveSchema(TPgConnection& Connection, int Version) {
    // Kept between 1 and ArchiveSchemaVersion, so that the loop below never indexes past
    // SchemaSteps.
    Version = std::clamp(Version, 1, ArchiveSchemaVersion);
    // Looked at without a lock first: a schema up to date is never locked nor written.
    const auto Current = [&Connection] {
        // to_regclass gives null for a missing table, where a plain SELECT from it would fail and,
        // inside the transaction, abort it. No table, or a table without rows, counts as version
        // 0.
        TPgResult Made =
            Connection.Exec("SELECT to_regclass('charge_monitor.schema_version') IS NOT NULL");
        if (!Made.Bool(0, 0))
            return 0;
        return int(Connection
                       .Exec("SELECT coalesce(max(version), 0) "
                             "FROM charge_monitor.schema_version")
                       .Whole(0, 0));
    };
    const auto Check = [](int Found) {
        if (Found > ArchiveSchemaVersion)
            throw EArchiveError(QStringLiteral("The archive's tables are of a newer program "
                                               "(version %1; this one knows up to %2)")
                                    .arg(Found)
                                    .arg(ArchiveSchemaVersion));
    };
    int Found = Current();
    // Before the comparison below, since a newer schema also satisfies Found >= Version and would
    // pass for up to date.
    Check(Found);
    if (Found >= Version)
        return 0;
    TPgTransaction Transaction(Connection);
    // Held until the transaction ends, so a second station waits here until the first one's steps
    // are committed or rolled back. It comes before the CREATE statements, as two sessions running
    // IF NOT EXISTS at once can still collide.
    Connection.Exec("SELECT pg_advisory_xact_lock($1)", {SchemaLockKey});
    Connection.Exec("CREATE SCHEMA IF NOT EXISTS charge_monitor");
    Connection.Exec("CREATE TABLE IF NOT EXISTS charge_monitor.schema_version ("
                    " version integer PRIMARY KEY,"
                    " applied_at timestamptz NOT NULL DEFAULT now())");
    Found = Current(); // another station may have made it meanwhile
    Check(Found);
    int Steps = 0;
    // From version 0 to 2 this runs SchemaSteps[0] and SchemaSteps[1] and returns 2; from version
    // 1 it runs SchemaSteps[1] alone and returns 1. If another station got there first, no step
    // runs and 0 is returned.
    for (int Step = Found + 1; Step <= Version; ++Step, ++Steps) {
        Connection.ExecScript(SchemaSteps[Step - 1]);
        Connection.Exec("INSERT INTO charge_monitor.schema_version (version) VALUES ($1)", {Step});
    }
    Transaction.Commit();
    return Steps;
}
