#pragma once

#include "vudi/EngineCall.h"

#include <QByteArray>
#include <QList>
#include <QString>

struct RunnerArguments;

// Everything of one run after its arguments were accepted: the path checks,
// the hidden result file, the options document, the input data set, the
// engine over a console link and the results. Returns the run's one
// standard-error line, or empty. givenPaths are the three paths' bytes as the command line held them.
QString runAnalysis(const RunnerArguments& args, const QList<QByteArray>& givenPaths, VudiEngine engine);

// The text on one line: line breaks and other control characters, also
// those of texts made for a dialog or handed over by the engine, become
// spaces.
QString oneLine(QString text);
