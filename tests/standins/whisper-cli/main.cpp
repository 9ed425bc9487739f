// Stand-in for whisper-cli: post-call transcription and spoken-language detection. It accepts
// the app's two command lines only. Transcription writes <prefix>.json with one entry per word,
// the words recognized by PocketSphinx (see SpeechRecognizer.h), taken from the model file, or
// else placed on the bursts of sound in the audio as placeholders; detection
// prints the language line on standard error.
//
// Directives in the model file:
//   standin: fail                 exit 1 without output
//   standin: nojson               exit 0 without writing the JSON file
//   standin: badjson              write a file that is not JSON
//   standin: missingkey           write JSON whose entries lack "to"
//   standin: invalidutf8          put the bytes FF FE into a word's text
//   standin: sleep=<seconds>      wait before doing anything
//   standin: words [...]          the words: [{"text":" hi","from":120,"to":480}, ...]
//   standin: lang=<code>:<p>      the detected language (default en:0.987654)
//   standin: detect-line <text>   print this line instead of the detection line
//   standin: output-link=<path>   exit 0 with a symbolic link to <path> in place of the JSON file
//   standin: output-fifo          exit 0 with a FIFO in place of the JSON file
//   standin: output-owner=<uid>   give the JSON file to that user (needs root)

#include "SpeechRecognizer.h"
#include "StandinSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>

#include <cmath>
#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QString argument(const QStringList& args, int i)
{
    return i < args.size() ? args[i] : QString();
}

void expectAt(const QStringList& args, int i, const QString& expected)
{
    if (argument(args, i) != expected)
        standin::reject(QStringLiteral("argument %1 is \"%2\", expected \"%3\"")
                            .arg(i)
                            .arg(argument(args, i), expected));
}

// "hh:mm:ss,mmm", as whisper-cli writes a time.
QString clockTime(qint64 ms)
{
    return QStringLiteral("%1:%2:%3,%4")
        .arg(ms / 3600000, 2, 10, QLatin1Char('0'))
        .arg(ms / 60000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

QJsonArray recognizedWords(standin::SpeechRecognizer& recognizer, const standin::Audio& audio)
{
    QJsonArray entries;
    for (const standin::RecognizedWord& word :
         recognizer.recognize(audio.samples, audio.sampleRate)) {
        const qint64 from = std::lround(word.from * 1000);
        const qint64 to = std::lround(word.to * 1000);
        entries.append(QJsonObject{
            {"timestamps", QJsonObject{{"from", clockTime(from)}, {"to", clockTime(to)}}},
            {"offsets", QJsonObject{{"from", from}, {"to", to}}},
            {"text", u' ' + word.text}});
    }
    return entries;
}

QJsonArray burstWords(const standin::Audio& audio)
{
    QJsonArray entries;
    const auto bursts =
        standin::energyBursts(audio.samples, audio.sampleRate, 0.02, 0.02, 0.1, 0.06);
    int index = 0;
    for (const auto& [from, to] : bursts) {
        entries.append(QJsonObject{
            {"timestamps", QJsonObject{{"from", "00:00:00,000"}, {"to", "00:00:00,000"}}},
            {"offsets", QJsonObject{{"from", qint64(std::lround(from * 1000))},
                                    {"to", qint64(std::lround(to * 1000))}}},
            {"text", QStringLiteral(" word%1").arg(++index)}});
    }
    return entries;
}

int transcribe(const QStringList& args, const standin::Directives& directives)
{
    // -m M -f F --no-prints --suppress-nst -ml 1 -sow -mc 0 -oj -of P [-l L]
    const QStringList fixed = {
        "--no-prints", "--suppress-nst", "-ml", "1", "-sow", "-mc", "0", "-oj", "-of"};
    for (int i = 0; i < fixed.size(); ++i)
        expectAt(args, 5 + i, fixed[i]);
    if (args.size() != 15 && args.size() != 17)
        standin::reject(QStringLiteral("expected 15 or 17 arguments, got %1").arg(args.size()));
    if (args.size() == 17)
        expectAt(args, 15, "-l");
    const QString prefix = args[14];

    if (directives.has("fail"))
        return 1;
    const auto audio = standin::readWav(args[4]);
    if (!audio || audio->channels != 1 || !audio->isFloat ||
        (audio->sampleRate != 16000 && audio->sampleRate != 48000)) {
        standin::log({{"event", "bad-audio"}, {"file", args[4]}});
        std::fprintf(stderr, "error: failed to read audio file '%s'\n", qPrintable(args[4]));
        return 3;
    }
    if (directives.has("nojson"))
        return 0;
    const QByteArray jsonPath = QFile::encodeName(prefix + ".json");
    if (auto target = directives.value("output-link"))
        return ::symlink(QFile::encodeName(*target).constData(), jsonPath.constData()) == 0 ? 0 : 4;
    if (directives.has("output-fifo"))
        return ::mkfifo(jsonPath.constData(), 0600) == 0 ? 0 : 4;

    QByteArray json;
    if (directives.has("badjson")) {
        json = "{\"transcription\": [ {\"offsets\": ";
    } else if (directives.has("missingkey")) {
        json = R"({"transcription":[{"offsets":{"from":100},"text":" hi"}]})";
    } else {
        QJsonArray entries;
        if (directives.has("words"))
            entries = QJsonDocument::fromJson(directives.value("words")->toUtf8()).array();
        else if (auto recognizer = standin::SpeechRecognizer::fromDirectives(directives))
            entries = recognizedWords(*recognizer, *audio);
        else
            entries = burstWords(*audio);
        QJsonArray transcription;
        for (const QJsonValue& entry : entries) {
            QJsonObject object = entry.toObject();
            if (object.contains("from"))
                object = {{"offsets", QJsonObject{{"from", object["from"]}, {"to", object["to"]}}},
                          {"text", object["text"]}};
            transcription.append(object);
        }
        const QJsonObject output{
            {"systeminfo", "AVX = 1 | stand-in"},
            {"model", QJsonObject{{"type", "stand-in"}}},
            {"params", QJsonObject{{"model", args[2]}, {"language", argument(args, 16)}}},
            {"result", QJsonObject{{"language", "en"}}},
            {"transcription", transcription}};
        json = QJsonDocument(output).toJson();
        if (directives.has("invalidutf8"))
            json.replace("word", "wo\xff\xferd");
    }
    QFile file(prefix + ".json");
    if (!file.open(QIODevice::WriteOnly))
        return 4;
    file.write(json);
    file.close();
    if (auto owner = directives.value("output-owner")) {
        const uid_t uid = owner->toUInt();
        if (::chown(jsonPath.constData(), uid, gid_t(uid)) != 0)
            return 4;
    }
    standin::log({{"event", "files"},
                  {"output_mode", standin::fileMode(file.fileName())},
                  {"folder_mode", standin::fileMode(QFileInfo(prefix).path())}});
    return 0;
}

int detect(const QStringList& args, const standin::Directives& directives)
{
    // -m M -f F -dl -l auto -ot <ms>
    if (args.size() != 10)
        standin::reject(QStringLiteral("expected 10 arguments, got %1").arg(args.size()));
    expectAt(args, 6, "-l");
    expectAt(args, 7, "auto");
    expectAt(args, 8, "-ot");
    bool ok = false;
    args[9].toLongLong(&ok);
    if (!ok)
        standin::reject(QStringLiteral("offset \"%1\" is not whole milliseconds").arg(args[9]));
    std::fprintf(stderr, "whisper_init_from_file_with_params_no_state: loading model from '%s'\n",
                 qPrintable(args[2]));
    std::fprintf(stderr, "main: processing '%s' (offset %s ms)\n", qPrintable(args[4]),
                 qPrintable(args[9]));
    if (directives.has("fail"))
        return 1;
    if (auto line = directives.value("detect-line")) {
        std::fprintf(stderr, "%s\n", line->toUtf8().constData());
        return 0;
    }
    const QStringList lang = directives.value("lang").value_or("en:0.987654").split(':');
    std::fprintf(stderr, "whisper_full_with_state: auto-detected language: %s (p = %s)\n",
                 qPrintable(lang.value(0)), qPrintable(lang.value(1)));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    standin::log({{"event", "argv"}, {"argv", standin::toJson(args.mid(1))}});
    expectAt(args, 1, "-m");
    expectAt(args, 3, "-f");
    const standin::Directives directives = standin::Directives::read(args[2]);
    if (auto seconds = directives.value("sleep"))
        QThread::msleep(ulong(seconds->toDouble() * 1000));
    if (argument(args, 5) == "-dl")
        return detect(args, directives);
    return transcribe(args, directives);
}
