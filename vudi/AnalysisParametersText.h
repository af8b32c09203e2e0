#pragma once

#include "vudi/VudiCompOptions.h"
#include "vudi/VudiPhenoOptions.h"

#include <QString>

// Sections of the plain-text description of an analysis's options.
QString phenotypeOptionsText(const VudiPhenoOptions& options, bool cnv, bool qc);
QString computationOptionsText(const VudiCompOptions& options, bool cnv, bool qc);
// "\nTransformation for <word>:   " and the transformation's name.
QString transformationLine(const QString& word, int code);
// The label, then ":   Yes\n" or ":   No\n".
QString yesNoLine(const QString& label, bool value);
// A floating-point option as C's printf "%g" writes it.
QString generalNumber(double value);
