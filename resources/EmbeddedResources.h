#pragma once

// Registers the embedded resource tree (":/files/..."); safe to call more than once.
void registerEmbeddedResources();
