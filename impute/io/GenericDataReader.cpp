/*
 * Defines the reader's destructor out of line, with the default behaviour.
 */
#include "impute/io/GenericDataReader.h"

GenericDataReader::~GenericDataReader() = default;
