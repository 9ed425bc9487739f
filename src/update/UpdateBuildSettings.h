#pragma once

#include <QString>

namespace quillmere {

// Values fixed when Quillmere is built (CMake cache variables), so a release can point at its
// own update host and carry its maker's key without a code change.
namespace UpdateBuildSettings {

// Where the update policy lives when QUILLMERE_UPDATE_POLICY_URL is not set.
QString defaultPolicyURL();
// The web location under which "/releases/tag/v<version>" and "/releases/latest" are found.
QString releasePageBase();
// Base64 of the maker's raw 32-byte Ed25519 public key; empty when the build has none, in which
// case no update package ever verifies.
QString defaultPublicKey();

} // namespace UpdateBuildSettings
} // namespace quillmere
