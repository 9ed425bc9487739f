#include "support/ModelFileServer.h"

#include <QCryptographicHash>

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

namespace quillmere::test {

namespace {

constexpr qint64 patternBlock = 1 << 20;

// Copies from one precomputed block, so that a large file is served at memory speed.
void fillPattern(char* out, qint64 offset, qint64 length)
{
    static const QByteArray block = [] {
        QByteArray bytes(251 + patternBlock, Qt::Uninitialized);
        for (qint64 i = 0; i < bytes.size(); ++i)
            bytes[i] = char(i % 251);
        return bytes;
    }();
    while (length > 0) {
        const qint64 n = std::min(length, patternBlock);
        std::memcpy(out, block.constData() + offset % 251, size_t(n));
        out += n;
        offset += n;
        length -= n;
    }
}

} // namespace

ModelFileServer::ModelFileServer()
{
    http_.server().Get("/manifest.json", [this](const httplib::Request&, httplib::Response& res) {
        std::lock_guard guard(mutex_);
        ++manifestRequests_;
        res.status = manifestStatus_;
        res.set_content(manifest_.toStdString(), "application/json");
    });
    http_.server().Get(R"(/files/(.+))", [this](const httplib::Request& req,
                                                httplib::Response& res) {
        const QString name = QString::fromStdString(req.matches[1]);
        std::optional<Fault> fault;
        File file;
        {
            std::lock_guard guard(mutex_);
            requests_ << name + QLatin1Char(' ') +
                             QString::fromStdString(req.get_header_value("Range"));
            if (!faults_.empty()) {
                fault = faults_.front();
                faults_.pop_front();
            }
            const auto found = files_.find(name);
            if (found == files_.end()) {
                res.status = 404;
                return;
            }
            file = found->second;
        }
        const auto slice = [file](qint64 offset, qint64 length) {
            if (file.isPattern)
                return ModelFileServer::pattern(offset, length);
            return file.content.mid(offset, length);
        };
        // httplib applies a request's Range to every response; the faults must answer as a
        // server that ignores or breaks it would, so they take the range out of its hands.
        auto& request = const_cast<httplib::Request&>(req);
        qint64 first = 0, last = file.size - 1;
        if (req.ranges.size() == 1) {
            if (req.ranges[0].first >= 0)
                first = req.ranges[0].first;
            if (req.ranges[0].second >= 0)
                last = std::min<qint64>(req.ranges[0].second, file.size - 1);
        }
        const qint64 asked = std::max<qint64>(last - first + 1, 0);
        if (fault) {
            request.ranges.clear();
            switch (*fault) {
            case Fault::ignoreRange:
                res.status = 200;
                res.set_content(slice(0, file.size).toStdString(), "application/octet-stream");
                return;
            case Fault::notFound:
            case Fault::serverError:
                res.status = *fault == Fault::notFound ? 404 : 500;
                res.set_content("failure", "text/plain");
                return;
            case Fault::shortPiece:
                res.status = 206;
                res.set_header("Content-Range", QStringLiteral("bytes %1-%2/%3")
                                                    .arg(first)
                                                    .arg(first + asked / 2 - 1)
                                                    .arg(file.size)
                                                    .toStdString());
                res.set_content(slice(first, asked / 2).toStdString(), "application/octet-stream");
                return;
            case Fault::wrongBytes: {
                res.status = 206;
                QByteArray body = slice(first, asked);
                for (char& c : body)
                    c = char(~c);
                res.set_content(body.toStdString(), "application/octet-stream");
                return;
            }
            case Fault::dropConnection:
                res.status = 206;
                res.set_content_provider(
                    size_t(asked), "application/octet-stream",
                    [slice, first, asked](size_t offset, size_t, httplib::DataSink& sink) {
                        if (qint64(offset) >= asked / 2)
                            return false;
                        const QByteArray part = slice(first + qint64(offset), asked / 2);
                        sink.write(part.constData(), size_t(part.size()));
                        return true;
                    });
                return;
            }
        }
        // Served whole; httplib cuts out the asked range and answers 206.
        res.set_content_provider(
            size_t(file.size), "application/octet-stream",
            [this, slice](size_t offset, size_t length, httplib::DataSink& sink) {
                qint64 chunk = std::min<qint64>(qint64(length), 1 << 20);
                {
                    std::unique_lock lock(mutex_);
                    released_.wait(lock,
                                   [&] { return !holdAt_ || std::cmp_less(offset, *holdAt_); });
                    if (holdAt_)
                        chunk = std::min(chunk, *holdAt_ - qint64(offset));
                }
                const QByteArray part = slice(qint64(offset), chunk);
                sink.write(part.constData(), size_t(part.size()));
                return true;
            });
    });
    http_.start();
}

ModelFileServer::~ModelFileServer()
{
    // A held transfer would keep the server from stopping.
    release();
}

void ModelFileServer::holdAt(qint64 offset)
{
    std::lock_guard guard(mutex_);
    holdAt_ = offset;
}

void ModelFileServer::release()
{
    {
        std::lock_guard guard(mutex_);
        holdAt_.reset();
    }
    released_.notify_all();
}

void ModelFileServer::setManifest(const QByteArray& body, int status)
{
    std::lock_guard guard(mutex_);
    manifest_ = body;
    manifestStatus_ = status;
}

void ModelFileServer::addFile(const QString& name, const QByteArray& content)
{
    std::lock_guard guard(mutex_);
    files_[name] = File{content, content.size(), false};
}

void ModelFileServer::addPatternFile(const QString& name, qint64 size)
{
    std::lock_guard guard(mutex_);
    files_[name] = File{{}, size, true};
}

void ModelFileServer::failNext(Fault fault, int count)
{
    std::lock_guard guard(mutex_);
    for (int i = 0; i < count; ++i)
        faults_.push_back(fault);
}

QStringList ModelFileServer::fileRequests() const
{
    std::lock_guard guard(mutex_);
    return requests_;
}

int ModelFileServer::manifestRequests() const
{
    std::lock_guard guard(mutex_);
    return manifestRequests_;
}

QByteArray ModelFileServer::pattern(qint64 offset, qint64 length)
{
    QByteArray bytes(std::max<qint64>(length, 0), Qt::Uninitialized);
    fillPattern(bytes.data(), offset, bytes.size());
    return bytes;
}

QString ModelFileServer::patternSha256(qint64 size)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (qint64 offset = 0; offset < size; offset += 1 << 24)
        hash.addData(pattern(offset, std::min<qint64>(1 << 24, size - offset)));
    return QString::fromLatin1(hash.result().toHex());
}

} // namespace quillmere::test
