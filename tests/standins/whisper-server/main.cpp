// Stand-in for whisper-server: the live transcription server. It accepts the app's command line
// only, answers GET /health and POST /inference (multipart, one 16 kHz mono 16-bit WAV chunk),
// and replies from a script in the model file, with the words PocketSphinx recognizes (see
// SpeechRecognizer.h), or else with one word per active 100 ms window.
//
// Directives in the model file:
//   standin: exit                 exit at once after the command line was checked
//   standin: health-503 N         answer 503 to the first N health checks
//   standin: health-hang          never answer a health check
//   standin: ignore-term          ignore SIGTERM (a stubborn squatter on the port)
//   standin: probabilities {...}  language probabilities of verbose_json replies
//   standin: reply {...}          the reply to the next inference request, in order: "text",
//                                 "language_probabilities", "status", "delay_ms", "body"

#include "SpeechRecognizer.h"
#include "StandinSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

struct Options
{
    QString model;
    int port = 0;
};

Options parseArguments(const QStringList& args)
{
    // Exactly: -m <model> --host 127.0.0.1 --port <n> -nt -bo 5 -bs 5 -mc 0
    if (args.size() != 14)
        standin::reject(QStringLiteral("expected 14 arguments, got %1").arg(args.size()));
    const QStringList fixed = {"-m",  "",  "--host", "127.0.0.1", "--port", "", "-nt",
                               "-bo", "5", "-bs",    "5",         "-mc",    "0"};
    for (int i = 0; i < fixed.size(); ++i) {
        if (!fixed[i].isEmpty() && args[i + 1] != fixed[i])
            standin::reject(QStringLiteral("argument %1 is \"%2\", expected \"%3\"")
                                .arg(i + 1)
                                .arg(args[i + 1], fixed[i]));
    }
    Options options;
    options.model = args[2];
    bool ok = false;
    options.port = args[6].toInt(&ok);
    if (!ok || options.port <= 0 || options.port > 65535)
        standin::reject(QStringLiteral("bad port \"%1\"").arg(args[6]));
    return options;
}

struct Part
{
    std::string name, filename, contentType, content;
};

// The live chunk: a 44-byte header, 16 kHz, mono, 16-bit PCM, sizes matching the data.
std::optional<QString> checkChunk(const std::string& wav, std::vector<int16_t>& samples)
{
    auto u32 = [&](size_t at) {
        uint32_t v;
        std::memcpy(&v, wav.data() + at, 4);
        return v;
    };
    auto u16 = [&](size_t at) {
        uint16_t v;
        std::memcpy(&v, wav.data() + at, 2);
        return v;
    };
    if (wav.size() < 44)
        return QStringLiteral("chunk shorter than its header");
    const uint32_t dataBytes = uint32_t(wav.size() - 44);
    if (wav.compare(0, 4, "RIFF") || wav.compare(8, 8, "WAVEfmt ") || wav.compare(36, 4, "data"))
        return QStringLiteral("chunk header tags wrong");
    if (u32(4) != 36 + dataBytes || u32(40) != dataBytes || dataBytes % 2)
        return QStringLiteral("chunk sizes wrong");
    if (u32(16) != 16 || u16(20) != 1 || u16(22) != 1 || u32(24) != 16000 || u32(28) != 32000 ||
        u16(32) != 2 || u16(34) != 16)
        return QStringLiteral("chunk format is not 16 kHz mono 16-bit PCM");
    samples.resize(dataBytes / 2);
    std::memcpy(samples.data(), wav.data() + 44, dataBytes);
    return std::nullopt;
}

int activeWindows(const std::vector<int16_t>& samples)
{
    int count = 0;
    for (size_t at = 0; at + 1600 <= samples.size(); at += 1600) {
        double sum = 0;
        for (size_t i = at; i < at + 1600; ++i)
            sum += (samples[i] / 32768.0) * (samples[i] / 32768.0);
        if (std::sqrt(sum / 1600) >= 0.02)
            ++count;
    }
    return count;
}

} // namespace

int main(int argc, char** argv)
{
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    standin::log({{"event", "argv"}, {"argv", standin::toJson(args.mid(1))}, {"pid", getpid()}});
    const Options options = parseArguments(args);
    const standin::Directives directives = standin::Directives::read(options.model);
    if (directives.has("exit"))
        return 1;
    if (directives.has("ignore-term"))
        std::signal(SIGTERM, SIG_IGN);
    // Loaded before the port is bound: like the real server, healthy only with its model.
    const auto recognizer = standin::SpeechRecognizer::fromDirectives(directives);

    std::atomic<int> unhealthy = directives.value("health-503").value_or("0").toInt();
    const bool healthHangs = directives.has("health-hang");
    const QJsonObject defaultProbabilities =
        directives.has("probabilities")
            ? QJsonDocument::fromJson(directives.value("probabilities")->toUtf8()).object()
            : QJsonObject{{"en", 0.97}, {"sv", 0.02}};
    std::mutex scriptMutex;
    QStringList script = directives.values("reply");

    httplib::Server server;
    // Headers and body go out in two writes: without this the body waits for the client's
    // delayed acknowledgement of the headers.
    server.set_tcp_nodelay(true);
    server.set_socket_options(standin::reusableExclusiveAddress);
    server.Get("/health", [&](const httplib::Request&, httplib::Response& res) {
        if (healthHangs) {
            standin::log({{"event", "health-hang"}});
            std::this_thread::sleep_for(std::chrono::hours(1));
        }
        const int status = unhealthy.fetch_sub(1) > 0 ? 503 : 200;
        standin::log({{"event", "health"}, {"status", status}});
        res.status = status;
        res.set_content(status == 200 ? R"({"status":"ok"})" : R"({"status":"loading model"})",
                        "application/json");
    });
    server.Post("/inference", [&](const httplib::Request& req, httplib::Response& res,
                                  const httplib::ContentReader& reader) {
        const qint64 arrived = standin::nowMs();
        auto fail = [&](const QString& reason) {
            standin::log({{"event", "rejected"}, {"reason", reason}});
            res.status = 400;
            res.set_content(reason.toStdString(), "text/plain");
        };
        if (!req.is_multipart_form_data())
            return fail(QStringLiteral("not multipart/form-data"));
        std::vector<Part> parts;
        reader(
            [&](const httplib::MultipartFormData& header) {
                parts.push_back({header.name, header.filename, header.content_type, {}});
                return true;
            },
            [&](const char* data, size_t size) {
                parts.back().content.append(data, size);
                return true;
            });

        // The app sends file, response_format, language and, when it has one, prompt.
        QStringList names;
        for (const Part& part : parts)
            names << QString::fromStdString(part.name);
        const bool withPrompt = names.size() == 4;
        if (names.mid(0, 3) != QStringList{"file", "response_format", "language"} ||
            (withPrompt && names[3] != "prompt") || names.size() < 3 || names.size() > 4)
            return fail(QStringLiteral("unexpected parts: ") + names.join(','));
        if (parts[0].filename != "chunk.wav" || parts[0].contentType != "audio/wav")
            return fail(QStringLiteral("file part is not chunk.wav of type audio/wav"));
        std::vector<int16_t> samples;
        if (auto problem = checkChunk(parts[0].content, samples))
            return fail(*problem);
        const QString format = QString::fromStdString(parts[1].content);
        if (format != "text" && format != "verbose_json")
            return fail(QStringLiteral("unknown response_format ") + format);
        const QString language = QString::fromStdString(parts[2].content);
        if (language.isEmpty())
            return fail(QStringLiteral("empty language"));

        QJsonObject reply;
        {
            std::lock_guard lock(scriptMutex);
            if (!script.isEmpty())
                reply = QJsonDocument::fromJson(script.takeFirst().toUtf8()).object();
        }
        if (!reply.contains("text") && recognizer) {
            std::vector<float> audio(samples.size());
            for (size_t i = 0; i < samples.size(); ++i)
                audio[i] = float(samples[i]) / 32768.0f;
            reply["text"] = standin::joined(recognizer->recognize(audio, 16000));
        } else if (!reply.contains("text")) {
            QStringList words;
            for (int i = 1; i <= activeWindows(samples); ++i)
                words << QStringLiteral("w%1").arg(i);
            reply["text"] = words.join(' ');
        }
        if (!reply.contains("language_probabilities"))
            reply["language_probabilities"] = defaultProbabilities;
        if (const int delay = reply.value("delay_ms").toInt(); delay > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(delay));

        res.status = reply.value("status").toInt(200);
        if (reply.contains("body")) {
            res.set_content(
                QByteArray::fromHex(reply.value("body").toString().toLatin1()).toStdString(),
                "text/plain");
        } else if (format == "text") {
            res.set_content(reply.value("text").toString().toStdString(), "text/plain");
        } else {
            QJsonObject body{{"task", "transcribe"},
                             {"language", language},
                             {"text", reply.value("text")},
                             {"language_probabilities", reply.value("language_probabilities")}};
            if (reply.value("language_probabilities").isNull())
                body.remove("language_probabilities");
            res.set_content(QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString(),
                            "application/json");
        }
        QJsonObject fields{{"response_format", format}, {"language", language}};
        if (withPrompt)
            fields["prompt"] = QString::fromStdString(parts[3].content);
        standin::log({{"event", "inference"},
                      {"arrived", arrived},
                      {"finished", standin::nowMs()},
                      {"fields", fields},
                      {"samples", qint64(samples.size())},
                      {"status", res.status}});
    });

    if (!server.bind_to_port("127.0.0.1", options.port)) {
        standin::log({{"event", "bind-failed"}, {"port", options.port}});
        return 1;
    }
    standin::log({{"event", "listening"}, {"port", options.port}});
    server.listen_after_bind();
    return 0;
}
