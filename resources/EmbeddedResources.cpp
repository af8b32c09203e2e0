#include "resources/EmbeddedResources.h"

#include <QtGlobal>

#include <mutex>

// Q_INIT_RESOURCE must stand outside any namespace.
static void initFilesResource()
{
    Q_INIT_RESOURCE(files);
}

void registerEmbeddedResources()
{
    static std::once_flag once;
    std::call_once(once, initFilesResource);
}
