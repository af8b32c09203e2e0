/*
 * Keeps only a pointer to the family table, which must outlive the window; the other fields start
 * at their defaults.
 */
#include "impute/io/model/WindowData.h"

WindowData::WindowData(FamilyTable* families) : families(families) {}
