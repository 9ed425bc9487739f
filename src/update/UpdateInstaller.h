#pragma once

#include <QString>

namespace quillmere::UpdateInstaller {

// What the installer script works on.
struct Paths
{
    QString app;         // the installed application folder
    QString staged;      // the verified new copy in the staging folder
    QString script;      // the script itself, removed as it ends
    QString failureNote; // written when the update could not be installed: `version`, then the
                         // step that failed (one of `steps`)
    QString version;     // the staged update's version
    QString id;          // makes the names of the copies beside `app` unique to this run
};

// The bash script that, a second after the app has quit, replaces the installed folder with the
// staged one and starts the result. The new copy is first brought beside the installed one (so
// into the same file system) and checked there: every entry as staged (name, kind, permission
// bits, size, link target) and an executable bin/quillmere. Only then do two renames swap the
// folders, and the old copy goes last. The installed model programs (share/quillmere/runtime) come
// along when the update has none. Any failure leaves or puts back the old copy, writes the failure
// note and starts the old copy.
QString scriptText(const Paths& paths);

// The steps the script names in its failure note: reading the staged copy, moving it beside the
// installed one, checking it there, its program, carrying the model programs over, and the swap.
inline constexpr const char* steps[] = {"read", "move", "check", "program", "runtime", "swap"};

// `path` inside double quotes, read literally by the shell.
QString quoted(const QString& path);

} // namespace quillmere::UpdateInstaller
