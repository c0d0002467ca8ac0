// --reference DIR: the profiles a line's units should hold, read into its options, and whether
// two lines hold the same ones.
#pragma once
#include "gateway/config/option_reader.h"
#include "gateway/config/options.h"

// Reads the folder --reference names (none: no drift check) into options.reference.
void ReadReferenceOption(OptionReader &reader, GatewayOptions &options);
// The same folder with the same profiles in it: a reload after a reference was edited takes it.
bool SameReference(const GatewayOptions &x, const GatewayOptions &y);
