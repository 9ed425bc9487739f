#pragma once

// Shared pieces of the audio stand-ins (whisper-server, whisper-cli, sherpa-onnx-vad): the
// directives that tests put into the model file the app passes, the request log named by
// STANDIN_LOG, and speech found from the energy of real audio.

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace standin {

// Lines "standin: key value" or "standin: key=value" of a model file, in file order.
class Directives
{
public:
    static Directives read(const QString& modelPath);

    bool has(const QString& key) const;
    std::optional<QString> value(const QString& key) const;
    QStringList values(const QString& key) const;

private:
    std::vector<std::pair<QString, QString>> entries_;
};

// Appends one JSON object as a line to the file named by STANDIN_LOG (if set); safe from threads.
void log(const QJsonObject& entry);
// Logs the refusal and exits with status 2, as a program handed an unknown command line would.
[[noreturn]] void reject(const QString& reason);
QJsonArray toJson(const QStringList& list);
qint64 nowMs();
// The permission bits of a file (e.g. 0600), or -1 when it cannot be read.
int fileMode(const QString& path);
// A listening socket's options: the address is reusable while connections of an earlier server on
// the port linger in TIME_WAIT, but without SO_REUSEPORT, so a port that another program listens
// on is never shared.
void reusableExclusiveAddress(int socket);

struct Audio
{
    std::vector<float> samples;
    int sampleRate = 0;
    int channels = 0;
    bool isFloat = false;
};
// Reads a WAV file with libsndfile; nothing when it does not open.
std::optional<Audio> readWav(const QString& path);
bool writeWav(const QString& path, const std::vector<float>& samples, int sampleRate);

// Stretches of sound: windows of `window` seconds whose RMS reaches `threshold`, joined across
// quiet gaps shorter than `mergeGap`, keeping stretches of at least `minDuration` seconds.
std::vector<std::pair<double, double>> energyBursts(const std::vector<float>& samples,
                                                    int sampleRate, double window, double threshold,
                                                    double mergeGap, double minDuration);

} // namespace standin
