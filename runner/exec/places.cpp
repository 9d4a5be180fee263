/*
 * Keeps the store of records and clears it lazily, when the epoch is asked for.
 */
#include "places.h"

#include <cstring>

static_assert(sizeof(Place) <= 96, "the bound stated above");

Place places[CODE_STREAM_SIZE + 1];
// Starts above 0, so a zero-initialised copy such as headers_epoch differs at first.
static uint64_t epoch = 1;
static uint64_t places_for_stream;  // code_stream_generation the records belong to

void forget_places() {
    memset(places, 0, sizeof places);
    epoch++;
    places_for_stream = code_stream_generation;
}

uint64_t places_epoch() {
    if (places_for_stream != code_stream_generation) forget_places();
    return epoch;
}
