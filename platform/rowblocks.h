// Rows of text made on several threads and written in order: an export of millions of rows
// spends its time turning numbers into text, which blocks of rows share out. The blocks under way
// are few, so the memory stays that of a few blocks whatever the count.
#pragma once

#include <QIODevice>

#include <functional>
#include <string>

// Appends the text of rows [Begin, End) to Text. Called on several threads at once, each with a
// range and a text of its own: it may only read what it shares with the others.
using TRowFormatter = std::function<void(qint64 Begin, qint64 End, std::string& Text)>;

// Writes rows 0 to Count - 1 to Out, BlockRows at a time, as Format makes them. Progress (on the
// calling thread) gets the rows written so far after each block; it may throw to stop the
// writing, which then ends before the exception goes on. False when Out refused a write (the
// rest is not made).
bool WriteRowBlocks(QIODevice& Out, qint64 Count, qint64 BlockRows, const TRowFormatter& Format,
                    const std::function<void(qint64 Written)>& Progress = {});
