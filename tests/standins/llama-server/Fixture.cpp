/*
 * Reads scripted behaviour for the endpoints from a JSON file and carries it out. A handler
 * fetches its section, looks for a rule that fits the request's text, and hands that rule to
 * applyRule, which does the waiting and then either fills in the response or leaves it to the
 * handler. The file's contents are not kept between calls. Waits block the thread that runs the
 * handler, and the socket helpers serve the one that ends when the client goes away.
 */
#include "Fixture.h"

#include "StandinServer.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <chrono>
#include <cstdlib>
#include <thread>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>

namespace standin {

// An unset variable, an unreadable file, broken JSON and a missing section all end in an empty
// object, in which no rule can match, so callers fall back to their defaults.
QJsonObject fixtureSection(const char* name)
{
    const char* path = std::getenv("LLAMA_STANDIN_FIXTURE");
    if (!path || !*path)
        return {};
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object().value(QLatin1String(name)).toObject();
}

std::optional<QJsonObject> matchingRule(const QJsonObject& section, const QString& text)
{
    for (const QJsonValue& value : section.value(QLatin1String("rules")).toArray()) {
        QJsonObject rule = value.toObject();
        const QString contains = rule.value(QLatin1String("contains")).toString();
        // takeRuleUse has to stand last: it counts a use, and && reaches it only when the text
        // fits. A used-up rule is passed over, so a rule with "times" 1 followed by an unlimited
        // one answers the first request, and the second rule answers the rest.
        if ((contains.isEmpty() || text.contains(contains)) && takeRuleUse(rule))
            return rule;
    }
    return std::nullopt;
}

namespace {

// The socket of the connection `request` came on, found by the client's port: the HTTP library
// does not hand it to handlers.
int connectionOf(const httplib::Request& request)
{
    // QDir::System is needed to have sockets listed, as they are not regular files.
    const QStringList fds =
        QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System);
    for (const QString& name : fds) {
        const int fd = name.toInt();
        sockaddr_storage peer{};
        socklen_t length = sizeof peer;
        // Fails for plain files, pipes and listening sockets, which have no peer.
        if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0)
            continue;
        // Stays -1 for other address families, so it matches no real port. Ports arrive in network
        // byte order: without ntohs, 8080 (0x1F90) would read as 36895 (0x901F) on a little-endian
        // machine.
        int port = -1;
        if (peer.ss_family == AF_INET)
            port = ntohs(reinterpret_cast<const sockaddr_in*>(&peer)->sin_port);
        else if (peer.ss_family == AF_INET6)
            port = ntohs(reinterpret_cast<const sockaddr_in6*>(&peer)->sin6_port);
        if (port == request.remote_port)
            return fd;
    }
    return -1;
}

// The client closed its end: nothing more to read, ever.
bool hungUp(int fd)
{
    char byte;
    // Peeking leaves the byte for the HTTP library to read, and MSG_DONTWAIT keeps an idle
    // connection from blocking the poll.
    const ssize_t got = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    // 0 is an orderly close. EAGAIN or EWOULDBLOCK means open but silent, and EINTR says nothing
    // about the client; other errors, such as a reset, count as gone.
    return got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

// Polls every 10 ms. If no socket was found, fd is -1 and the wait runs its full two minutes
// without a "hung-up" line.
void holdUntilHangUp(const QJsonObject& rule, const httplib::Request& request)
{
    const std::string contains =
        jsonString(rule.value(QLatin1String("contains")).toString().toStdString());
    logLine("{\"event\":\"held\",\"contains\":" + contains + "}");
    const int fd = connectionOf(request);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (std::chrono::steady_clock::now() < giveUp) {
        if (fd >= 0 && hungUp(fd)) {
            logLine("{\"event\":\"hung-up\",\"contains\":" + contains + "}");
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

} // namespace

// The waits add up in order: delay, hang-up, release file. Only then is the response decided.
bool applyRule(const QJsonObject& rule, const httplib::Request& request,
               httplib::Response& response)
{
    const int delay = rule.value(QLatin1String("delayMs")).toInt();
    if (delay > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    if (rule.value(QLatin1String("heldUntilHangUp")).toBool())
        holdUntilHangUp(rule, request);
    // A reply held until a file exists lets a test end a slow request when it chooses, however
    // slowly a loaded machine runs the rest (given up after two minutes).
    const QString releasedBy = rule.value(QLatin1String("releasedBy")).toString();
    if (!releasedBy.isEmpty()) {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (!QFile::exists(releasedBy) && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The waits are already over here, so false means a late but otherwise normal reply.
    if (!rule.contains(QLatin1String("status")) && !rule.contains(QLatin1String("body")))
        return false;
    // A rule with only a body answers 200; one with only a status sends an empty body.
    response.status = rule.value(QLatin1String("status")).toInt(200);
    const QJsonValue body = rule.value(QLatin1String("body"));
    // A body given as an array of byte values can hold bytes that are not UTF-8.
    QByteArray bytes;
    if (body.isArray()) {
        for (const QJsonValue& byte : body.toArray())
            bytes.append(char(byte.toInt()));
    } else {
        bytes = body.toString().toUtf8();
    }
    response.set_content(toStd(bytes), "application/json");
    return true;
}

// "Sign-on, 24/7" gives sign, on, 24 and 7.
QStringList words(const QString& text)
{
    QStringList result;
    QString current;
    for (const QChar c : text.toLower()) {
        if (c.isLetterOrNumber()) {
            current += c;
        } else if (!current.isEmpty()) {
            result << current;
            current.clear();
        }
    }
    // The loop stores a word only at the separator after it, so one that ends the text is added
    // here.
    if (!current.isEmpty())
        result << current;
    return result;
}

// The size is passed along, so zero bytes inside the text survive; toStd does the same the other
// way.
QByteArray toBytes(const std::string& text)
{
    return QByteArray(text.data(), qsizetype(text.size()));
}

std::string toStd(const QByteArray& bytes)
{
    return std::string(bytes.constData(), size_t(bytes.size()));
}

} // namespace standin
