/*
 * Gives the base reader's virtual destructor one out-of-line definition.
 */
#include "impute/io/streams/GenericDataReader.h"

GenericDataReader::~GenericDataReader() = default;
