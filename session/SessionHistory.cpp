/*
 * Stores what the feed reports in bounded buffers, dropping readings and markers by age as new
 * ones arrive, but exchanges by count alone.
 */
#include "session/SessionHistory.h"

void SessionHistory::Exchanged(const ExchangeRecord& record) {
    exchanges_.Push(record);
    ++exchangesAdded_;
    if (changed) changed();
}

void SessionHistory::Read(const Reading& reading) {
    readings_.Push(reading);
    Forget(reading.at);
    if (changed) changed();
}

void SessionHistory::Marked(const Marker& marker) {
    markers_.Push(marker);
    Forget(marker.at);
    if (changed) changed();
}

void SessionHistory::Forget(WallClock::time_point now) {
    // The newest item's own time sets the cut, so nothing ages out while neither readings nor
    // markers arrive.
    const auto cut = now - Span;
    while (!readings_.Empty() && readings_.Oldest().at < cut) readings_.PopOldest();
    while (!markers_.Empty() && markers_.Oldest().at < cut) markers_.PopOldest();
}
