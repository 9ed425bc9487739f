#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>

namespace quillmere {

// Where the call-audio test stands: failed (with the sentence shown), not run, running, heard
// system audio, or heard nothing.
struct CallAudioTestResult
{
    Q_GADGET

public:
    enum class Kind { failed, notRun, running, heard, silent };
    Q_ENUM(Kind)

    Kind kind = Kind::notRun;
    QString message; // failed only

    static CallAudioTestResult failed(QString message)
    {
        return {Kind::failed, std::move(message)};
    }
    friend bool operator==(const CallAudioTestResult&, const CallAudioTestResult&) = default;
};

} // namespace quillmere

Q_DECLARE_METATYPE(quillmere::CallAudioTestResult)
