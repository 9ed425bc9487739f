#pragma once

#include <QLoggingCategory>

namespace quillmere {

// The captures' debug lines ("com.quillmere.app", category "AudioCaptureDebug").
Q_DECLARE_LOGGING_CATEGORY(audioCaptureDebug)

} // namespace quillmere
