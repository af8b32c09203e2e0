/*
 * Starts a window's data with the family table it is given.
 */
#include "impute/io/WindowData.h"

WindowData::WindowData(FamilyTable* families) : families(families) {}
