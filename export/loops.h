// Gathering an object's distinct face planes into BrushPlaneTable, as the
// export loops do before they test and write the object.
#pragma once

#include "core.h"

// Fills BrushPlaneTable with the distinct planes of the object's faces, in
// face order, stopping at MaxBrushPlanes.
void GatherPlanes(cmesh* mesh);
void GatherPlanes(cskin* skin);
