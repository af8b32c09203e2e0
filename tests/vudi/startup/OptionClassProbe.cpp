// Linked like vudirunner, and otherwise calling nothing of the core library:
// prints each named option-set class that was registered by the time main
// runs, one per line. Only static initialisation can have registered them.
#include "core/framework/VMetaClass.h"

#include <cstdio>

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const VMetaClassBase* meta = VMetaClassRegistry::instance().find(QString::fromLatin1(argv[i]));
        if (meta)
            std::printf("%s\n", meta->className());
    }
    return 0;
}
