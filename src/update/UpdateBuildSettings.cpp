/*
 * Exposes three build-time macros as QString functions. A macro the build leaves undefined falls
 * back to an empty literal, and one it defines must carry its own quotes, since QStringLiteral
 * takes only a string literal.
 */
#include "update/UpdateBuildSettings.h"

#ifndef QUILLMERE_DEFAULT_UPDATE_POLICY_URL
#define QUILLMERE_DEFAULT_UPDATE_POLICY_URL ""
#endif
#ifndef QUILLMERE_RELEASE_PAGE_BASE
#define QUILLMERE_RELEASE_PAGE_BASE ""
#endif
#ifndef QUILLMERE_UPDATE_PUBLIC_KEY
#define QUILLMERE_UPDATE_PUBLIC_KEY ""
#endif

namespace quillmere::UpdateBuildSettings {

QString defaultPolicyURL()
{
    return QStringLiteral(QUILLMERE_DEFAULT_UPDATE_POLICY_URL);
}

QString releasePageBase()
{
    return QStringLiteral(QUILLMERE_RELEASE_PAGE_BASE);
}

QString defaultPublicKey()
{
    return QStringLiteral(QUILLMERE_UPDATE_PUBLIC_KEY);
}

} // namespace quillmere::UpdateBuildSettings
