#include "StandinSupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <sndfile.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <mutex>

namespace standin {

Directives Directives::read(const QString& modelPath)
{
    Directives result;
    QFile file(modelPath);
    // A file that does not open looks the same as one without directives.
    if (!file.open(QIODevice::ReadOnly))
        return result;
    const QString prefix = QStringLiteral("standin:");
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (!line.startsWith(prefix))
            continue;
        const QString rest = line.mid(prefix.size()).trimmed();
        qsizetype cut = 0;
        // The first space or equals sign ends the key, and later ones belong to the value: "phrase
        // a=b" gives the key "phrase" and the value "a=b".
        while (cut < rest.size() && rest[cut] != u' ' && rest[cut] != u'=')
            ++cut;
        // For a key on its own, `cut + 1` lies past the end and the value is empty, though has()
        // still finds the key.
        result.entries_.emplace_back(rest.left(cut), rest.mid(cut + 1).trimmed());
    }
    return result;
}

bool Directives::has(const QString& key) const
{
    return value(key).has_value();
}

std::optional<QString> Directives::value(const QString& key) const
{
    // The first entry in file order wins when a key is repeated; values() returns them all.
    for (const auto& [k, v] : entries_)
        if (k == key)
            return v;
    return std::nullopt;
}

QStringList Directives::values(const QString& key) const
{
    QStringList result;
    for (const auto& [k, v] : entries_)
        if (k == key)
            result << v;
    return result;
}

void log(const QJsonObject& entry)
{
    static std::mutex mutex;
    const char* path = std::getenv("STANDIN_LOG");
    if (!path || !*path)
        return;
    // Covers opening, writing and closing, so lines from threads of this process do not mix.
    std::lock_guard lock(mutex);
    QFile file(QFile::decodeName(path));
    if (file.open(QIODevice::Append))
        file.write(QJsonDocument(entry).toJson(QJsonDocument::Compact) + '\n');
}

void reject(const QString& reason)
{
    log({{"event", "rejected"}, {"reason", reason}});
    std::fprintf(stderr, "rejected: %s\n", reason.toLocal8Bit().constData());
    std::exit(2);
}

QJsonArray toJson(const QStringList& list)
{
    return QJsonArray::fromStringList(list);
}

qint64 nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

int fileMode(const QString& path)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    // The mask drops the file type and the set-id and sticky bits: a regular file's 0100600
    // becomes 0600.
    return int(info.st_mode & 0777);
}

void reusableExclusiveAddress(int socket)
{
    int yes = 1;
    ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

std::optional<Audio> readWav(const QString& path)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file)
        return std::nullopt;
    Audio audio;
    audio.sampleRate = info.samplerate;
    audio.channels = info.channels;
    const int subtype = info.format & SF_FORMAT_SUBMASK;
    audio.isFloat = subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE;
    // libsndfile delivers whole frames, one sample per channel, so the buffer needs frames times
    // channels.
    std::vector<float> interleaved(size_t(info.frames) * size_t(std::max(info.channels, 1)));
    const sf_count_t got = sf_readf_float(file, interleaved.data(), info.frames);
    sf_close(file);
    // Sized by what was really read, which can be less than the header promises.
    audio.samples.resize(size_t(std::max<sf_count_t>(got, 0)));
    // Keeps the first channel only: L0 R0 L1 R1 becomes L0 L1. `channels` still tells the file's
    // own count.
    for (size_t i = 0; i < audio.samples.size(); ++i)
        audio.samples[i] = interleaved[i * size_t(std::max(info.channels, 1))];
    return audio;
}

bool writeWav(const QString& path, const std::vector<float>& samples, int sampleRate)
{
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!file)
        return false;
    sf_writef_float(file, samples.data(), sf_count_t(samples.size()));
    sf_close(file);
    return true;
}

std::vector<std::pair<double, double>> energyBursts(const std::vector<float>& samples,
                                                    int sampleRate, double window, double threshold,
                                                    double mergeGap, double minDuration)
{
    std::vector<std::pair<double, double>> stretches;
    // A window of 0.03 s at 16000 Hz is 480 samples. The minimum of 1 keeps the loop below moving
    // when the window rounds to nothing.
    const size_t step = std::max<size_t>(1, size_t(std::lround(window * sampleRate)));
    for (size_t at = 0; at < samples.size(); at += step) {
        const size_t end = std::min(samples.size(), at + step);
        double sum = 0;
        for (size_t i = at; i < end; ++i)
            sum += double(samples[i]) * samples[i];
        // The last window may be shorter, so the mean is taken over its real length.
        if (std::sqrt(sum / double(end - at)) < threshold)
            continue;
        const double from = double(at) / sampleRate;
        const double to = double(end) / sampleRate;
        // The 1e-9 absorbs rounding in the times. It also joins neighbouring loud windows, whose
        // gap is 0, when `mergeGap` is 0.
        if (!stretches.empty() && from - stretches.back().second < mergeGap + 1e-9)
            stretches.back().second = to;
        else
            stretches.emplace_back(from, to);
    }
    // Runs after the joining, so short bursts that together last long enough are kept.
    std::erase_if(stretches,
                  [&](const auto& s) { return s.second - s.first < minDuration - 1e-9; });
    return stretches;
}

} // namespace standin
