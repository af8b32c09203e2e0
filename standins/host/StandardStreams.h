#pragma once

// The three standard descriptors, kept open for the whole run. One closed at
// the start would be taken by the next descriptor the host opens (Qt's own
// wake-up descriptor, the output file), which would then be read as standard
// input or get the host's messages. A closed one is put on /dev/null, and
// remembered, so that "-" on a closed standard input is refused, not read.
class StandardStreams
{
public:
    // Before anything else opens a descriptor.
    static void keepOpen();
    static bool inputClosed();
};
