#pragma once

#include <QTemporaryDir>

#include <memory>

// Switches the process locale (LC_ALL) for one test and back to "C" when
// destroyed. When the machine lacks the locale it is compiled with localedef
// into a private directory; active() is false when that is not possible.
class ScopedLocale
{
public:
    // name e.g. "de_DE.UTF-8", built from the sources "de_DE" and charmap "UTF-8".
    ScopedLocale(const char* name, const char* source, const char* charmap);
    ~ScopedLocale();

    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;

    bool active() const { return m_active; }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    bool m_active = false;
};
