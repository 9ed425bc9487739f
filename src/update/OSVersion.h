#pragma once

#include <QList>
#include <QString>

namespace quillmere {

// The dotted numbers of a version string: split at ".", empty pieces and pieces that are not
// whole decimal numbers dropped ("2.0-beta" reads as [2], "1.x.3" as [1, 3]).
QList<qint64> versionNumbers(const QString& version);

// The running operating system's version (the distribution's release, "12" on Debian 12).
struct OSVersion
{
    qint64 major = 0;
    qint64 minor = 0;
    qint64 patch = 0;

    static OSVersion current();
    // The running system's name as the distribution spells it ("Debian GNU/Linux").
    static QString systemName();
    // The first three dotted numbers, missing ones as 0.
    static OSVersion parse(const QString& version);

    // True when this version is at least `required`; "" and "0" are always met.
    bool isAtLeast(const QString& required) const;
    // "12.0", "14.5", "14.5.1": the patch number only when it is not 0.
    QString display() const;

    friend bool operator==(const OSVersion&, const OSVersion&) = default;
};

} // namespace quillmere
