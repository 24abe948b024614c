#pragma once

#include "resources/catalogue.h"

// hivewand's numbered texts: errors (with their own prefix), the usage text and the version
// line.
Catalogue HivewandCatalogue();
