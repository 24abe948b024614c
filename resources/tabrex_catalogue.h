#pragma once

#include "resources/catalogue.h"

// tabrex's numbered texts: errors, help pages and the version line.
Catalogue TabrexCatalogue();
