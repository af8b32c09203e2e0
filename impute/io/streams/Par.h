#pragma once

// Common base of the worker's run options; it carries nothing of its own.
class Par
{
};
