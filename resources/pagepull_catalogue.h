#pragma once

#include "resources/catalogue.h"

// pagepull's numbered texts: errors, the usage text and the version line.
Catalogue PagepullCatalogue();
