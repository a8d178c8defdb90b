// Matching a plane line of a .map brush block.
#pragma once

// Matches line against "( %f %f %f ) ( %f %f %f ) ( %f %f %f )" exactly as
// sscanf does in the C locale, whatever locale the process has set, and
// returns what sscanf would: the number of values converted and stored into
// values (in order), or -1 when the input ended before the first conversion.
int MatchPlaneLine(const char* line, float values[9]);
