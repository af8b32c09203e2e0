// The definitions of the data, phenotype and computation option sets live in
// this one unit so that static initialisation builds them in a fixed order
// (data, phenotype, CNV phenotype, computation, CNV computation) and registers
// them by name; as function-local statics they are also safe to reach
// earlier, and the process destroys them in the reverse order at exit.
#include "vudi/VudiCompOptions.h"
#include "vudi/VudiDataOptions.h"
#include "vudi/VudiPhenoOptions.h"

VudiDataOptionsMeta& VudiDataOptionsMeta::instance()
{
    static VudiDataOptionsMeta meta;
    return meta;
}

VudiPhenoOptionsMeta& VudiPhenoOptionsMeta::instance()
{
    static VudiPhenoOptionsMeta meta;
    return meta;
}

VudiCnvPhenoOptionsMeta& VudiCnvPhenoOptionsMeta::instance()
{
    static VudiCnvPhenoOptionsMeta meta;
    return meta;
}

VudiCompOptionsMeta& VudiCompOptionsMeta::instance()
{
    static VudiCompOptionsMeta meta;
    return meta;
}

VudiCnvCompOptionsMeta& VudiCnvCompOptionsMeta::instance()
{
    static VudiCnvCompOptionsMeta meta;
    return meta;
}

namespace {

const struct BuildVudiDefinitions
{
    BuildVudiDefinitions()
    {
        VMetaClassRegistry& registry = VMetaClassRegistry::instance();
        registry.registerClass(&VudiDataOptionsMeta::instance());
        registry.registerClass(&VudiPhenoOptionsMeta::instance());
        registry.registerClass(&VudiCnvPhenoOptionsMeta::instance());
        registry.registerClass(&VudiCompOptionsMeta::instance());
        registry.registerClass(&VudiCnvCompOptionsMeta::instance());
    }
} buildVudiDefinitions;

} // namespace
