// The archive's tables, in the schema charge_monitor of the lab's database, made and brought up
// to date by the program itself: each step of ArchiveSchemaSteps once, in order, its number kept
// in charge_monitor.schema_version. The steps run in one transaction under an advisory lock, so
// stations that start together wait for each other, and one that finds the schema up to date
// changes nothing.
//
//   runs     one row a charge (a run file holding several charges has a row for each, run = its
//            number from 1, as chargetool summary counts them): station, charger, file (the name
//            of the run's first file, without its folder), start, every figure of chargetool
//            summary's CSV as a typed column, outcome_code, the alarms raised, the summary as
//            jsonb (the object of chargetool summary --json), the SHA-256 of the run's files and
//            uploaded_at, the run's metadata (battery, dut, operator, notes; from version 2);
//            unique (station, file, run).
//   samples  every sample row of the files: run (the runs row of its charge, deleted with it),
//            seq (the row's place among the sample rows of the run's files, from 1), time_s,
//            voltage_v, current_a, temperature, state, error; primary key (run, seq).
//   events   the rows of the run's alarm events files, with the charge the file stands for
//            (the first with a charge): run, seq, time_s, local_time, charger, event, rule,
//            value, text.
#pragma once

class TPgConnection;

// The schema's version this program makes and works with.
inline constexpr int ArchiveSchemaVersion = 2;

// Makes the schema or brings it up to date, up to Version (an older one only where a migration
// is tried from it); returns how many steps it took (0: it was up to date). Throws
// EArchiveError, also for a schema a newer program made.
int PrepareArchiveSchema(TPgConnection& Connection, int Version = ArchiveSchemaVersion);
