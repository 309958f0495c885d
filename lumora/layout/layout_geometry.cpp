// The geometry records are header-only; this unit keeps the layout library non-empty for its first users.
#include "lumora/layout/layout_geometry.h"
