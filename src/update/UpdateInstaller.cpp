/*
 * Builds the text of a bash script that swaps an installed folder for a staged copy; running it or
 * writing it to disk is left to the caller. scriptText() puts shell assignments in front of a
 * fixed body, and the body reads those variables by name, so the names must agree on both sides.
 * quoted() keeps the shell from interpreting the values on their way through the assignments.
 */
#include "update/UpdateInstaller.h"

#include <QDir>
#include <QStringList>

namespace quillmere::UpdateInstaller {

namespace {

// Everything after the paths. Each step is checked; until the second rename the installed copy
// has not been touched, and a failed second rename is undone by renaming it back.
constexpr char body[] = R"SCRIPT(set -o pipefail
runtime=share/quillmere/runtime

# Each entry's permission bits, kind and name, and for files and links their size and target:
# a copy with the same listing is complete. Folder sizes differ between file systems and are
# left out, and so are the set-ID and sticky bits: a folder with the set-group-ID bit passes it
# on to every folder made in it. The bits come first, where no name can shift them.
listing() {
    (cd -- "$1" &&
        { find . -type d -printf '%m\t%y\t%P\n' &&
            find . ! -type d -printf '%m\t%y\t%s\t%P\t%l\n'; } |
        awk 'BEGIN { FS = OFS = "\t" } { $1 = substr(sprintf("%04d", $1), 2); print }' |
        LC_ALL=C sort)
}

start() {
    setsid -f "$app/bin/quillmere" >/dev/null 2>&1 </dev/null
}

# The installed copy is whole again: drop the new one, leave the note (the version and the step
# that failed) for its next start and start it.
fail() {
    rm -rf -- "$incoming"
    printf '%s\n%s\n' "$version" "$1" >"$note.part" && mv -f -- "$note.part" "$note"
    start
    rm -f -- "$script"
    exit 1
}

expected=$(listing "$staged") || fail read
mv -T -- "$staged" "$incoming" || fail move
actual=$(listing "$incoming") && [ "$actual" = "$expected" ] || fail check
[ -f "$incoming/bin/quillmere" ] && [ -x "$incoming/bin/quillmere" ] || fail program

# An update without model programs keeps the installed ones. Both folders share a file system,
# so hard links cost no space where it allows them.
if [ -d "$app/$runtime" ] && [ -z "$(ls -A -- "$incoming/$runtime" 2>/dev/null)" ]; then
    rm -rf -- "$incoming/$runtime"
    mkdir -p -- "$incoming/${runtime%/*}" || fail runtime
    cp -al -- "$app/$runtime" "$incoming/$runtime" 2>/dev/null ||
        { rm -rf -- "$incoming/$runtime" && cp -a -- "$app/$runtime" "$incoming/$runtime"; } ||
        fail runtime
fi

mv -T -- "$app" "$previous" || fail swap
if ! mv -T -- "$incoming" "$app"; then
    # Should the old copy not go back either, both copies stay beside the folder for the user.
    mv -T -- "$previous" "$app" || { rm -f -- "$script"; exit 1; }
    fail swap
fi
rm -rf -- "$previous"
start
rm -f -- "$script")SCRIPT";

} // namespace

QString quoted(const QString& path)
{
    QString text = QStringLiteral("\"");
    for (const QChar c : path) {
        // These four characters keep a meaning for bash between double quotes, so each gets a
        // backslash: a$b"c becomes "a\$b\"c". Spaces and single quotes need none, and ! is plain
        // text in a script, where history expansion is off.
        if (c == QLatin1Char('"') || c == QLatin1Char('$') || c == QLatin1Char('`') ||
            c == QLatin1Char('\\'))
            text += QLatin1Char('\\');
        text += c;
    }
    return text + QLatin1Char('"');
}

QString scriptText(const Paths& paths)
{
    // Drops a trailing slash, which matters for the names built below: "/opt/q/" with
    // ".incoming-7" added would lie inside the installed folder, while "/opt/q.incoming-7" lies
    // beside it and can be renamed into its place.
    const QString app = QDir::cleanPath(paths.app);
    // The name goes in unquoted and must be a plain shell identifier. No space may stand around
    // the equals sign, or bash would run the name as a command.
    const auto assign = [](const char* name, const QString& value) {
        return QLatin1String(name) + QLatin1Char('=') + quoted(value);
    };
    // The order counts: the interpreter line works only as the very first line, and the body uses
    // the variables as soon as it runs, so it comes last.
    const QStringList lines{
        QStringLiteral("#!/bin/bash"),
        QStringLiteral("sleep 1"),
        assign("app", app),
        assign("staged", paths.staged),
        assign("incoming", app + QStringLiteral(".incoming-") + paths.id),
        assign("previous", app + QStringLiteral(".previous-") + paths.id),
        assign("note", paths.failureNote),
        assign("version", paths.version),
        assign("script", paths.script),
        QLatin1String(body),
    };
    return lines.join(QLatin1Char('\n'));
}

} // namespace quillmere::UpdateInstaller
