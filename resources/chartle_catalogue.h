#pragma once

#include "resources/catalogue.h"

// chartle's numbered texts: errors, the help pages and the version line.
Catalogue ChartleCatalogue();
