#include "update/OSVersion.h"

#include <QFile>
#include <QSysInfo>

#include <tuple>

namespace quillmere {

QList<qint64> versionNumbers(const QString& version)
{
    QList<qint64> numbers;
    for (const QString& piece : version.split(QLatin1Char('.'), Qt::SkipEmptyParts)) {
        // Only plain ASCII digits count; a sign, a suffix or an overflowing number drops the piece.
        bool digitsOnly = true;
        for (const QChar c : piece)
            digitsOnly = digitsOnly && c >= QLatin1Char('0') && c <= QLatin1Char('9');
        bool ok = false;
        const qint64 number = digitsOnly ? piece.toLongLong(&ok) : 0;
        if (ok)
            numbers.append(number);
    }
    return numbers;
}

OSVersion OSVersion::current()
{
    return parse(QSysInfo::productVersion());
}

QString OSVersion::systemName()
{
    // The NAME of os-release.
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        QFile file{QString::fromLatin1(path)};
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : file.readAll().split('\n')) {
            if (!line.startsWith("NAME="))
                continue;
            QByteArray value = line.mid(5).trimmed();
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\''))
                value = value.mid(1, value.size() - 2);
            if (!value.isEmpty())
                return QString::fromUtf8(value);
        }
    }
    return QStringLiteral("Linux");
}

OSVersion OSVersion::parse(const QString& version)
{
    QList<qint64> numbers = versionNumbers(version);
    numbers.append({0, 0, 0});
    return {numbers[0], numbers[1], numbers[2]};
}

bool OSVersion::isAtLeast(const QString& required) const
{
    const OSVersion needed = parse(required);
    return std::tie(major, minor, patch) >= std::tie(needed.major, needed.minor, needed.patch);
}

QString OSVersion::display() const
{
    QString text = QStringLiteral("%1.%2").arg(major).arg(minor);
    if (patch != 0)
        text += QStringLiteral(".%1").arg(patch);
    return text;
}

} // namespace quillmere
