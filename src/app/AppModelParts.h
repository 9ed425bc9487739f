/*
 * Gives direct access to the services an application model holds, with no state or logic of its
 * own. The model keeps ownership, so a result must not outlive it. A const model still yields
 * services that can be changed.
 */
#pragma once

#include "app/AppModel.h"

namespace quillmere {

// The long-lived services inside an application model, for the tests and benchmarks that drive
// one directly; the screens go through the model and its focused models only.
struct AppModelParts
{
    static EventStore& eventStore(const AppModel& m) { return *m.eventStore_; }
    static AudioCapture& audioCapture(const AppModel& m) { return *m.audioCapture_; }
    static SystemAudioCapture& systemAudioCapture(const AppModel& m)
    {
        return *m.systemAudioCapture_;
    }
    static TalkRatioTracker& talkRatioTracker(const AppModel& m) { return *m.talkRatioTracker_; }
    static PostCallProcessor& postCallProcessor(const AppModel& m) { return *m.postCallProcessor_; }
    static LiveWhisperServer& liveWhisperServer(const AppModel& m) { return *m.liveWhisperServer_; }
    static LiveTranscriber& liveTranscriber(const AppModel& m) { return *m.liveTranscriber_; }
    static LiveTranscriber& liveTranscriberYou(const AppModel& m) { return *m.liveTranscriberYou_; }
    static OnDemandModelServer& answerModel(const AppModel& m) { return *m.answerModel_; }
    // A pointer, because this server exists only once its model file is installed; callers must
    // expect null.
    static OnDemandModelServer* rerankModel(const AppModel& m) { return m.rerankModel_.get(); }
    // Null until the embedding server has answered for the first time.
    static OnDemandModelServer* embedServer(const AppModel& m) { return m.embedServer_.get(); }
    static const QString& modelsDir(const AppModel& m) { return m.modelsDir_; }
    static const BundledRuntime::AnswerModelChoice& answerModelChoice(const AppModel& m)
    {
        return m.answerModelChoice_;
    }
    // Null until startServers has created the matcher, after the embedding server is up.
    static LiveIntentMatcher* liveIntentMatcher(const AppModel& m)
    {
        return m.liveIntentMatcher_.get();
    }
};

} // namespace quillmere
