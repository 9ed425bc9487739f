#pragma once

// Shared by the setup screens that show the application model: a private sound server with two
// microphones and two outputs, and the stand-in model servers for a model whose servers run.

#include "SetupTestSupport.h"

#include "app/AppModel.h"
#include "app/AppModelParts.h"
#include "app/AppModelTestSupport.h"
#include "app/AudioTests.h"
#include "platform/AppPaths.h"
#include "records/CallLanguages.h"
#include "runtime/ModelDownloader.h"
#include "runtime/OnDemandModelServer.h"
#include "support/ModelFileServer.h"
#include "support/PulseTestServer.h"
#include "support/StandinRuntime.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <sndfile.h>

#include <cmath>
#include <numbers>

namespace quillmere::test {

// A tone loud enough to count as speech, as the microphone sends it.
inline std::vector<float> spokenTone(double seconds)
{
    std::vector<float> samples(size_t(seconds * 48000));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.3f * float(std::sin(2 * std::numbers::pi * 300.0 * double(i) / 48000));
    return samples;
}

// A chime file of silence where the model looks for its chime, so the call-audio test hears
// nothing.
inline void writeSilentChime()
{
    const QString path = *AudioTests::audioTestDirectory() + "/quillmere-test-chime.wav";
    QFile::remove(path);
    SF_INFO info{0, 44100, 1, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 0, 0};
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    ASSERT_TRUE(file);
    const std::vector<float> silence(44100, 0.0f);
    sf_writef_float(file, silence.data(), sf_count_t(silence.size()));
    sf_close(file);
}

class SetupModelFixture : public AppModelFixture, public SetupRecorder
{
protected:
    static void SetUpTestSuite() { server = startSoundServer(twoOfEachDesk()); }
    static void TearDownTestSuite() { server.reset(); }

    void SetUp() override
    {
        AppModelFixture::SetUp();
        server->makeCurrent();
        ScreenFixture::fixSuiteSettings();
        QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0"));
        AppResources::resetForTesting();
    }

    void TearDown() override
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible())
                w->close();
        if (model) {
            model->audioTests().stopMicTest();
            test::quit(*model);
        }
        model.reset();
        AppModelFixture::TearDown();
    }

    // The model on the private sound server; with `servers`, its local servers run on the
    // stand-ins, their embeddings set by `embeddings` (rules of the stand-in's fixture).
    void makeSetupModel(bool servers = false, const QJsonArray& embeddings = {},
                        const QJsonArray& chat = {})
    {
        if (servers) {
            installStandins({"llama-server"});
            for (const char* file : {"nomic-embed-v2.gguf", "gemma4-e2b-q4.gguf"})
                writeFile(AppPaths::path(QStringLiteral("models/") + file), "model\n");
            const QString fixture = testRoot() + "/llama-fixture.json";
            QFile file(fixture);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(QJsonDocument(QJsonObject{{"embedding", QJsonObject{{"rules", embeddings}}},
                                                 {"chat", QJsonObject{{"rules", chat}}}})
                           .toJson());
            qputenv("LLAMA_STANDIN_FIXTURE", QFile::encodeName(fixture));
            qputenv("LLAMA_STANDIN_LOG", QFile::encodeName(testRoot() + "/llama.log"));
            files.setManifest(R"({"models": []})");
        }
        model = makeModel();
        if (servers) {
            AppModelParts::answerModel(*model).setStartTimeout(20);
            model->modelDownloader().setManifestUrl(QUrl(files.url("/manifest.json")));
        }
    }

    void startServers()
    {
        model->startServersIfNeeded();
        ASSERT_TRUE(waitUntil([&] { return model->serversReady(); }, 30000))
            << model->serverError().value_or("").toStdString();
    }

    static inline std::unique_ptr<PulseTestServer> server;
    std::unique_ptr<AppModel> model;
    ModelFileServer files;
};

} // namespace quillmere::test
