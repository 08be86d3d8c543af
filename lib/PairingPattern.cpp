// The pairing-pattern table that NexusInit builds after the property singletons.
#include "nexus/PropertyType.h"

// The table's rows join here; until then start-up builds an empty table.
void buildPairingPatterns() {}
