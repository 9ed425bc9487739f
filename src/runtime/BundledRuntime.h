#pragma once

#include <QString>
#include <QStringList>

namespace quillmere {

// Where the auxiliary programs live and which model files suit this machine. Stateless: every
// answer is computed afresh from the environment and the file system.
namespace BundledRuntime {

inline constexpr auto largeAnswerModelFile = "gemma4-e4b-q4.gguf";
inline constexpr auto smallAnswerModelFile = "gemma4-e2b-q4.gguf";
inline constexpr auto embeddingModelFile = "nomic-embed-v2.gguf";
inline constexpr auto rerankModelFile = "qwen3-reranker-0.6b-q8_0.gguf";
inline constexpr auto englishLiveModelFile = "whisper-base.en.bin";
inline constexpr auto multilingualLiveModelFile = "whisper-small-q5_1.bin";
inline constexpr auto turboTranscriptionModelFile = "ggml-large-v3-turbo-q5_0.bin";
inline constexpr auto largeTranscriptionModelFile = "ggml-large-v3.bin";

// 15 GiB: at least this much memory qualifies for the large answer model.
inline constexpr quint64 largeModelMemoryThreshold = 16'106'127'360ULL;

struct AnswerModelChoice
{
    QString path;
    bool verdictFirst = false;
    friend bool operator==(const AnswerModelChoice&, const AnswerModelChoice&) = default;
};

// "QUILLMERE_RESOURCES_DIR" when set (even empty), else the runtime folder installed next to
// the application: <app dir>/../share/quillmere/runtime.
QString resourcesDir();

// resourcesDir() + "/bin/" + program.
QString programPath(const QString& program);

// resourcesDir() + "/vad/silero_vad.onnx".
QString vadModelPath();

// "<Application Support>/Quillmere/models" (not created).
QString modelsDirectory();

// The machine's physical memory in bytes.
quint64 physicalMemory();

AnswerModelChoice answerModelChoice(const QString& modelsDir, quint64 physicalMemory);

// The llama-server arguments of the answer model at `path`.
QStringList answerModelArgs(const QString& path);

bool isLowMemoryMac();
bool isLowMemoryMac(quint64 physicalMemory);

// The live transcription model for the selected call languages, asked at each start of the live
// server: the multilingual model when the languages are not just English and its file exists.
QString liveModelPath(const QString& modelsDir);
QString liveModelPath(const QString& modelsDir, const QStringList& selectedLanguages);

} // namespace BundledRuntime
} // namespace quillmere
