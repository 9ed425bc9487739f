#pragma once

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <exception>
#include <memory>
#include <optional>

namespace quillmere {

class OnDemandModelServer;

// Decides whether one of the user's own live utterances says they need to look something up
// ("let me check that"): cheap trigger phrases first, then the utterance's embedding against
// those of a few example sentences. Any failure means no intent; it never reports an error.
// Main thread only.
class LiveIntentMatcher final : public QObject
{
    Q_OBJECT
public:
    // The embedding reply could not be read. Never leaves the matcher.
    class IntentMatchError : public std::exception
    {
    public:
        enum class Kind { badEmbedResponse };
        explicit IntentMatchError(Kind kind) : kind_(kind) {}
        Kind kind() const { return kind_; }
        const char* what() const noexcept override { return "unreadable embedding reply"; }

    private:
        Kind kind_;
    };

    using Vector = QList<double>;

    LiveIntentMatcher(std::shared_ptr<OnDemandModelServer> embedServer, QStringList exemplars,
                      double threshold, QObject* parent = nullptr);

    const std::shared_ptr<OnDemandModelServer>& embedServer() const { return embedServer_; }
    const QStringList& exemplars() const { return exemplars_; }
    double threshold() const { return threshold_; }

    // `substringPhrases` are lower-case; only the text is lower-cased before the test.
    QCoro::Task<bool> matches(QString text, QStringList substringPhrases);

    // One "/embedding" request to 127.0.0.1:`port` for a server the caller holds; `kind` "query"
    // gets the query prefix, anything else the document prefix. Throws IntentMatchError for an
    // unreadable reply, whatever its HTTP status, and another exception for a transport failure.
    static QCoro::Task<Vector> embedRequest(int port, QString text, QString kind);

    // Dot product over the shorter length, norms over each whole vector; 0 when a norm is 0.
    static double cosineSimilarity(const Vector& a, const Vector& b);

private:
    QCoro::Task<QList<Vector>> cachedExemplarVecs();
    static QCoro::Task<Vector> embed(std::shared_ptr<OnDemandModelServer> server, QString text,
                                     QString kind);

    std::shared_ptr<OnDemandModelServer> embedServer_;
    QStringList exemplars_;
    double threshold_;
    std::optional<QList<Vector>> exemplarVecs_;
};

} // namespace quillmere
