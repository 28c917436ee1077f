#include "core/settings_store.h"
// Value forms: filled in with the stores.
